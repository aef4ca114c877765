#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

namespace Dispatch {

void toMain(Task task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return; // the process is shutting down: there is no UI left to hand anything to
    }
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void background(Task task) {
    QThreadPool::globalInstance()->start(std::move(task));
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

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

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
