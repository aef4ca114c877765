/*
 * Tests Dispatch and SerialQueue, using runEventLoopUntil to spin the main event loop until a
 * condition holds. It checks that toMain defers tasks and keeps their order, and that background
 * runs off the main thread and hands back through toMain. It checks that a SerialQueue runs tasks
 * one at a time in order on a thread of its own, that sync waits and runs inline when reentered,
 * and that concurrentlyFor completes every index while all global pool workers are blocked.
 */
#include "platform/Dispatch.h"

#include "support/EventLoop.h"

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <vector>

TEST(Dispatch, mainThreadTasksRunLaterInSubmissionOrder) {
    std::vector<int> order;
    bool callReturned = false;
    bool ranInsideCall = false;
    for (int i = 0; i < 5; ++i) {
        // ranInsideCall records whether the first task ran before toMain returned for it.
        Dispatch::toMain([&, i] {
            ranInsideCall = ranInsideCall || !callReturned;
            order.push_back(i);
        });
        if (i == 0) {
            callReturned = true;
        }
    }
    // Nothing may run until the event loop is spun.
    EXPECT_TRUE(order.empty()) << "a completion ran inside the call that queued it";
    ASSERT_TRUE(runEventLoopUntil([&] { return order.size() == 5; }));
    EXPECT_FALSE(ranInsideCall);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Dispatch, backgroundWorkRunsOffTheMainThreadAndHandsBack) {
    // Starts true, so a worker that never runs also fails the check.
    std::atomic<bool> workerWasMain{true};
    bool completionOnMain = false;
    bool done = false;
    Dispatch::background([&] {
        workerWasMain = Dispatch::isMainThread();
        Dispatch::toMain([&] {
            completionOnMain = Dispatch::isMainThread();
            done = true;
        });
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return done; }));
    EXPECT_FALSE(workerWasMain.load());
    EXPECT_TRUE(completionOnMain);
}

TEST(SerialQueue, runsTasksOneAtATimeInOrderOnItsOwnThread) {
    std::vector<int> order;
    std::atomic<int> concurrent{0}, maxConcurrent{0};
    std::atomic<bool> sawMain{false};
    {
        SerialQueue queue("test.serial");
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                const int now = ++concurrent;
                maxConcurrent = std::max(maxConcurrent.load(), now);
                sawMain = sawMain || Dispatch::isMainThread();
                order.push_back(i);
                --concurrent;
            });
        }
    } // the destructor drains the queue
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[std::size_t(i)], i);
    }
    // A peak of 1 shows that no two tasks ever overlapped.
    EXPECT_EQ(maxConcurrent.load(), 1);
    EXPECT_FALSE(sawMain.load());
}

TEST(SerialQueue, syncWaitsForEarlierTasksAndItsOwn) {
    SerialQueue queue("test.sync");
    std::vector<int> order;
    queue.async([&] {
        // The sleep keeps the async task running when sync is called, so a sync that did not wait
        // would push 2 first.
        QThread::msleep(20);
        order.push_back(1);
    });
    queue.sync([&] { order.push_back(2); });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(SerialQueue, syncFromTheQueueItselfRunsInline) {
    SerialQueue queue("test.reentrant");
    bool innerRan = false;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        // A nested sync on the queue it is already running on; it is expected to run inline and
        // set innerRan.
        queue.sync([&] { innerRan = true; });
    });
    EXPECT_TRUE(innerRan);
}

TEST(Dispatch, concurrentlyForRunsEveryIndexOnceEvenWhenThePoolIsBusy) {
    // Occupy every pool worker until the loop below has finished.
    const int workers = QThreadPool::globalInstance()->maxThreadCount();
    // Holds every pool worker until it is counted down.
    std::latch release(1);
    std::atomic<int> blocked{0}, finished{0};
    for (int i = 0; i < workers; ++i) {
        Dispatch::background([&] {
            ++blocked;
            release.wait();
            ++finished;
        });
    }
    // Proceeds only once every worker is blocked, so no pool thread is free for concurrentlyFor.
    ASSERT_TRUE(runEventLoopUntil([&] { return blocked.load() == workers; }));

    std::vector<std::atomic<int>> hits(100);
    Dispatch::concurrentlyFor(100, [&](int i) { ++hits[std::size_t(i)]; });
    // Released only after concurrentlyFor has returned, so all 100 indices ran while the pool was
    // still blocked.
    release.count_down();
    for (const auto& h : hits) {
        EXPECT_EQ(h.load(), 1);
    }
    // Waits for the blockers to finish before the locals they reference go out of scope.
    ASSERT_TRUE(runEventLoopUntil([&] { return finished.load() == workers; }));
}
