#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

namespace Dispatch {
namespace {

// Tasks travel through these mutex-guarded queues rather than inside Qt's own events and
// runnables: the hand-over then uses a lock that ThreadSanitizer can see, and Qt carries only a
// wake-up with no data of ours.
struct TaskQueue {
    std::mutex mutex;
    std::deque<Task> tasks;
    bool wakePending = false;
};

// Never destroyed: pool workers may still touch them while static objects are torn down.
TaskQueue& mainQueue() {
    static auto* queue = new TaskQueue;
    return *queue;
}

TaskQueue& backgroundQueue() {
    static auto* queue = new TaskQueue;
    return *queue;
}

// Lives on the main thread; each wake-up event drains the queue there.
class MainThreadReceiver : public QObject {
public:
    static constexpr QEvent::Type wakeEvent = QEvent::User;

    static MainThreadReceiver* instance(QCoreApplication* app) {
        static std::once_flag once;
        static MainThreadReceiver* receiver = nullptr;
        std::call_once(once, [app] {
            receiver = new MainThreadReceiver; // lives as long as the process
            receiver->moveToThread(app->thread());
        });
        return receiver;
    }

    // Only wake-up events reach here. The event object is not read: it was made on another
    // thread, and the queue's mutex, not the event, carries the hand-over.
    void customEvent(QEvent*) override { drain(); }

    void drain() {
        // Runs on the main thread. Tasks queued while these run wait for the next wake-up, so a
        // task that queues another never runs it inside itself.
        std::deque<Task> batch;
        {
            std::lock_guard lock(mainQueue().mutex);
            batch.swap(mainQueue().tasks);
            mainQueue().wakePending = false;
        }
        for (Task& task : batch) {
            task();
        }
    }
};

// Runs on a pool worker: each start() pairs with exactly one queued task.
void runOneBackgroundTask() {
    Task task;
    {
        std::lock_guard lock(backgroundQueue().mutex);
        task = std::move(backgroundQueue().tasks.front());
        backgroundQueue().tasks.pop_front();
    }
    task();
}

} // namespace

void toMain(Task task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return; // the process is shutting down: there is no UI left to hand anything to
    }
    MainThreadReceiver* receiver = MainThreadReceiver::instance(app);
    bool wake = false;
    {
        std::lock_guard lock(mainQueue().mutex);
        mainQueue().tasks.push_back(std::move(task));
        wake = !std::exchange(mainQueue().wakePending, true);
    }
    if (wake) {
        QCoreApplication::postEvent(receiver, new QEvent(MainThreadReceiver::wakeEvent));
    }
}

void background(Task task) {
    {
        std::lock_guard lock(backgroundQueue().mutex);
        backgroundQueue().tasks.push_back(std::move(task));
    }
    QThreadPool::globalInstance()->start(&runOneBackgroundTask);
}

void concurrentlyFor(int count, const std::function<void(int)>& body) {
    if (count <= 0) {
        return;
    }
    struct Shared {
        std::atomic<int> next{0};
        int finished = 0;
        std::mutex mutex;
        std::condition_variable allDone;
    };
    auto shared = std::make_shared<Shared>();
    // Late workers find no index left and return without touching `body`; every index that was
    // taken finishes before this function returns, so `body` outlives its calls.
    auto work = [shared, &body, count] {
        for (int i; (i = shared->next.fetch_add(1)) < count;) {
            body(i);
            std::lock_guard lock(shared->mutex);
            if (++shared->finished == count) {
                shared->allDone.notify_all();
            }
        }
    };
    const int helpers = std::min(count, QThreadPool::globalInstance()->maxThreadCount()) - 1;
    for (int h = 0; h < helpers; ++h) {
        background(work);
    }
    work();
    std::unique_lock lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->finished == count; });
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace Dispatch

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SerialQueue::async(Dispatch::Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const Dispatch::Task& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    async([&task, &done] {
        task();
        done.set_value();
    });
    finished.wait();
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == thread_.get_id();
}

// Runs on the queue's own thread.
void SerialQueue::run() {
    for (;;) {
        Dispatch::Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return; // stopping, and nothing left to run
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}
