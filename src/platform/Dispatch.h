#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The one way work moves between threads in Pictavo. The UI lives on the main thread; capture,
// encoding and recognition run off it and hand their results back through toMain().
namespace Dispatch {

using Task = std::function<void()>;

// Queues `task` to run on the main thread's event loop. Never runs it inside this call, even when
// called on the main thread, so a completion always runs after the call that started it returns.
void toMain(Task task);

// Runs `task` on a background worker of the shared pool.
void background(Task task);

// True on the thread that runs the application's event loop.
bool isMainThread();

// Runs body(0) … body(count - 1), sharing the indices between the calling thread and pool
// workers, and returns when all have run. The caller takes indices too, so this never waits on a
// worker that has not started, even when the pool is busy.
void concurrentlyFor(int count, const std::function<void(int)>& body);

} // namespace Dispatch

// A queue that runs its tasks one at a time, in the order they were submitted, on a thread of its
// own. The destructor runs what is still queued, then joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Dispatch::Task task);

    // Runs `task` on the queue and waits for it. Called from the queue's own thread it runs the
    // task at once instead of waiting on itself forever.
    void sync(const Dispatch::Task& task);

    bool isCurrent() const;
    const std::string& label() const { return label_; }

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Dispatch::Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};
