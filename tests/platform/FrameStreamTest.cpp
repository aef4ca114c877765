#include "platform/FrameStream.h"

#include "support/EventLoop.h"
#include "support/FirstDisplay.h"

#include <QThread>
#include <gtest/gtest.h>
#include <latch>

TEST(FrameStream, deliversTimedFramesInOrderAndDropsWhatABusyConsumerCannotTake) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
    }
    const auto display = firstDisplay();
    ASSERT_TRUE(display.has_value());
    SerialQueue queue("test.frames");
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
    std::latch release(1);
    {
        FrameStream stream(
            {*display, display->pixelRect.size(), false, std::chrono::milliseconds(10), 2}, queue,
            [&](FrameStream::Frame frame) {
                EXPECT_EQ(frame.image.size(), display->pixelRect.size());
                release.wait(); // the consumer is busy until the test lets go
                std::lock_guard lock(mutex);
                times.push_back(frame.time);
            });
        std::atomic<int> startAnswers{0}, stopAnswers{0};
        std::optional<ScreenCapture::Failure> startFailure;
        stream.start([&](std::optional<ScreenCapture::Failure> failure) {
            startFailure = failure;
            ++startAnswers;
        });
        // One frame is being consumed and two wait: every further grab is dropped.
        EXPECT_TRUE(runEventLoopUntil([&] { return stream.droppedFrames() > 0; }, 20000));
        release.count_down();
        runEventLoopUntil(
            [&] {
                std::lock_guard lock(mutex);
                return times.size() >= 4;
            },
            20000);
        stream.stop([&](std::optional<ScreenCapture::Failure>) { ++stopAnswers; });
        ASSERT_TRUE(runEventLoopUntil([&] { return stopAnswers.load() == 1; }));
        EXPECT_EQ(startAnswers.load(), 1);
        EXPECT_FALSE(startFailure.has_value());
    }
    queue.sync([] {});
    std::lock_guard lock(mutex);
    ASSERT_GE(times.size(), 4u);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(10))
            << "in order, never faster than the interval";
    }
}
