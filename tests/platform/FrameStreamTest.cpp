/*
 * Exercises FrameStream on the first display of a running X desktop. Frames are grabbed at an
 * interval and handed to a consumer on a SerialQueue, with at most the configured depth of frames
 * in flight; further grabs are dropped and counted. start and stop each take a callback that must
 * be answered once. The tests check that frame times are ordered and spaced, that in-flight counts
 * are exact for depths 1 and 3, and that start is answered, before stop, when stop comes early or
 * the stream is destroyed unstarted. A child process checks that a stream whose X server is killed
 * ends once and gives a reason.
 */
#include "platform/FrameStream.h"

#include "support/EventLoop.h"
#include "support/FirstDisplay.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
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
        // Display, frame size, a flag, a 10 ms interval and a queue depth of 2.
        FrameStream stream(
            {*display, display->pixelRect.size(), false, std::chrono::milliseconds(10), 2}, queue,
            [&](FrameStream::Frame frame) {
                EXPECT_EQ(frame.image.size(), display->pixelRect.size());
                // Blocks the queue's thread, so frames pile up to the depth and later grabs are
                // dropped.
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
        // One frame is being consumed and one waits: every further grab is dropped.
        EXPECT_TRUE(runEventLoopUntil([&] { return stream.droppedFrames() > 0; }, 20000));
        // The latch stays at zero from now on, so every later frame passes without blocking.
        release.count_down();
        runEventLoopUntil(
            [&] {
                std::lock_guard lock(mutex);
                return times.size() >= 4;
            },
            20000);
        // Stops the stream and waits until stop has answered.
        stream.stop([&](std::optional<ScreenCapture::Failure>) { ++stopAnswers; });
        ASSERT_TRUE(runEventLoopUntil([&] { return stopAnswers.load() == 1; }));
        EXPECT_EQ(startAnswers.load(), 1);
        EXPECT_FALSE(startFailure.has_value());
    }
    // An empty sync waits for any consumer call still queued before times is read.
    queue.sync([] {});
    std::lock_guard lock(mutex);
    ASSERT_GE(times.size(), 4u);
    // Grabs keep to a beat of the interval, so a late wake-up may bring two frames a little
    // closer than it; but never more frames come than the interval allows.
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i], times[i - 1]) << "in order";
        // Single gaps may fall short of the interval, but i frames after the first span at least i
        // - 1 intervals; for example, times[4] must be at least 30 ms after times[0].
        EXPECT_GE(times[i] - times[0], std::chrono::milliseconds(10) * int(i - 1))
            << "never more frames than one an interval";
    }
}

// A consumer that takes its time must never have more than the queue depth of frames handed to
// it at once (the one it works on counts): the rest are dropped and counted.
TEST(FrameStream, aBlockedConsumerHasExactlyTheQueueDepthOfFramesInFlight) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
    }
    const auto display = firstDisplay();
    ASSERT_TRUE(display.has_value());
    // Each depth gets a fresh queue and stream.
    for (const int depth : {1, 3}) {
        SerialQueue queue("test.frames");
        std::latch release(1);
        std::atomic<int> delivered{0};
        FrameStream stream(
            {*display, display->pixelRect.size(), false, std::chrono::milliseconds(5), depth},
            queue, [&](FrameStream::Frame) {
                release.wait();
                ++delivered;
            });
        std::atomic<bool> stopped{false};
        stream.start([](std::optional<ScreenCapture::Failure>) {});
        // Five drops show that grabs kept coming while the consumer was held.
        ASSERT_TRUE(runEventLoopUntil([&] { return stream.droppedFrames() >= 5; }, 20000));
        stream.stop([&](std::optional<ScreenCapture::Failure>) { stopped = true; });
        ASSERT_TRUE(runEventLoopUntil([&] { return stopped.load(); }));
        // Read after stop has answered; the count must not grow once the consumer is released.
        const std::uint64_t dropped = stream.droppedFrames();
        release.count_down();
        queue.sync([] {});
        // One frame was held in the consumer and the rest of the depth waited, so releasing
        // delivers exactly depth frames.
        EXPECT_EQ(delivered.load(), depth) << "with a queue depth of " << depth;
        EXPECT_EQ(stream.droppedFrames(), dropped) << "nothing grabbed after the stop";
    }
}

// The start answers exactly once, also when the stop comes before the first frame; then it says
// the stream was cancelled, not that it failed.
TEST(FrameStream, aStopBeforeTheFirstFrameStillAnswersTheStartOnce) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
    }
    const auto display = firstDisplay();
    ASSERT_TRUE(display.has_value());
    // Repeated 20 times, since the early stop races the first grab.
    for (int round = 0; round < 20; ++round) {
        SerialQueue queue("test.frames");
        std::atomic<int> frames{0}, startAnswers{0}, stopAnswers{0}, startedBeforeStopped{0};
        std::optional<ScreenCapture::Failure> startFailure;
        {
            FrameStream stream(
                {*display, display->pixelRect.size(), false, std::chrono::milliseconds(10), 6},
                queue, [&](FrameStream::Frame) { ++frames; });
            stream.start([&](std::optional<ScreenCapture::Failure> failure) {
                startFailure = failure;
                ++startAnswers;
            });
            // The stop follows the start at once, usually before any frame, and must not report a
            // failure.
            stream.stop([&](std::optional<ScreenCapture::Failure> failure) {
                EXPECT_FALSE(failure.has_value());
                startedBeforeStopped = startAnswers.load();
                ++stopAnswers;
            });
            ASSERT_TRUE(runEventLoopUntil([&] { return stopAnswers.load() == 1; }));
        }
        queue.sync([] {});
        EXPECT_EQ(startAnswers.load(), 1) << "round " << round;
        EXPECT_EQ(startedBeforeStopped.load(), 1) << "the start is answered before the stop";
        EXPECT_EQ(stopAnswers.load(), 1);
        // Checked only when start reported a failure and no frame came: such a failure must be
        // marked cancelled.
        if (frames.load() == 0 && startFailure.has_value()) {
            EXPECT_TRUE(startFailure->cancelled) << startFailure->description.toStdString();
        }
    }
    // A stream dropped before it ever ran answers its start too.
    std::atomic<int> answers{0};
    {
        SerialQueue queue("test.frames");
        // Destroyed without stop; its start must still be answered.
        FrameStream stream(
            {*display, display->pixelRect.size(), false, std::chrono::milliseconds(10), 6}, queue,
            [](FrameStream::Frame) {});
        stream.start([&](std::optional<ScreenCapture::Failure>) { ++answers; });
    }
    EXPECT_EQ(answers.load(), 1);
}

// Runs only as the child of the test below, with DISPLAY on an X server of its own that the
// parent kills mid-stream; it reports on standard output.
TEST(FrameStreamChild, streamsUntilItsServerGoesAway) {
    // Runs only when the parent test sets this variable.
    if (qEnvironmentVariableIsEmpty("PICTAVO_FRAME_STREAM_CHILD")) {
        GTEST_SKIP() << "runs as a child of aStreamWhoseServerGoesAwayEndsAndSaysSoOnce";
    }
    const auto display = firstDisplay();
    ASSERT_TRUE(display.has_value());
    SerialQueue queue("test.frames");
    std::atomic<int> frames{0}, started{0}, ended{0};
    std::mutex mutex;
    QString why;
    // The fourth argument is called when the stream ends on its own, with the reason.
    FrameStream stream(
        {*display, display->pixelRect.size(), false, std::chrono::milliseconds(10), 6}, queue,
        [&](FrameStream::Frame) { ++frames; },
        [&](ScreenCapture::Failure failure) {
            {
                std::lock_guard lock(mutex);
                why = failure.description;
            }
            ++ended;
        });
    stream.start([&](std::optional<ScreenCapture::Failure> failure) {
        EXPECT_FALSE(failure.has_value());
        ++started;
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return frames.load() >= 3; }, 20000));
    // The parent waits for this line before killing the server.
    std::printf("streaming\n");
    std::fflush(stdout);
    // Waits up to 30 s for the stream to report that it ended.
    ASSERT_TRUE(runEventLoopUntil([&] { return ended.load() > 0; }, 30000))
        << "the stream went on without its X server";
    std::atomic<bool> stopped{false};
    stream.stop([&](std::optional<ScreenCapture::Failure>) { stopped = true; });
    ASSERT_TRUE(runEventLoopUntil([&] { return stopped.load(); }));
    queue.sync([] {});
    // Ended exactly once, and the start was answered exactly once.
    EXPECT_EQ(ended.load(), 1);
    EXPECT_EQ(started.load(), 1);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(why.isEmpty());
    // The reason is printed for the parent, which checks for the "ended: " prefix.
    std::printf("ended: %s\n", why.toUtf8().constData());
    std::fflush(stdout);
}

TEST(FrameStream, aStreamWhoseServerGoesAwayEndsAndSaysSoOnce) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
        GTEST_SKIP() << "needs Xvfb";
    }
    // A server of the test's own, started and killed by its PID.
    QProcess server;
    // -displayfd 1 makes Xvfb pick a free display and write its number to standard output.
    server.start("Xvfb",
                 {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    // Reads until the number's line is complete or 20 s pass without output.
    while (!number.contains('\n') && server.waitForReadyRead(20000)) {
        number += server.readAllStandardOutput();
    }
    ASSERT_FALSE(number.trimmed().isEmpty()) << "Xvfb gave no display number";

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
    environment.insert("QT_QPA_PLATFORM", "offscreen"); // Qt itself stays off that server
    environment.insert("PICTAVO_FRAME_STREAM_CHILD", "1");
    child.setProcessEnvironment(environment);
    // Runs this same test binary, filtered to the child test, against the new server.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=FrameStreamChild.streamsUntilItsServerGoesAway"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    // Waits for the child to report that frames are flowing.
    while (!output.contains("streaming") && child.waitForReadyRead(30000)) {
        output += child.readAllStandardOutput();
    }
    // Kills the server mid-stream, as the child expects.
    server.kill();
    server.waitForFinished();
    ASSERT_TRUE(output.contains("streaming")) << output.toStdString();
    // The child may wait up to 30 s for the end, plus its own stop, so 90 s are allowed.
    ASSERT_TRUE(child.waitForFinished(90000));
    output += child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0)
        << output.toStdString() << child.readAllStandardError().toStdString();
    // The child's report that the stream ended, with its reason.
    EXPECT_TRUE(output.contains("ended: ")) << output.toStdString();
}
