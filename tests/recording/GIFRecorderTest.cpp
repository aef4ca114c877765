// The GIF recorder through its public start and stop, as the tray menu will use it: frames from a
// scripted source (their times chosen by the test) or from the test desktop's own screen, and
// the GIF files read back with the tests' own decoder.
#include "recording/GIFRecorder.h"

#include "ScriptedFrameSource.h"
#include "platform/Dispatch.h"
#include "shared/OutputPaths.h"
#include "support/EventLoop.h"
#include "support/GifDecoder.h"
#include "support/Pixels.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;
using GIFError = GIFRecorder::GIFError;

// Frame number `n` (below 1024) as one flat colour that tells it apart from every other one by
// more than any encoding tolerance.
QRgb colourOf(int n) {
    return qRgb((n % 32) * 8, (n / 32) * 8, 128);
}
int numberOf(QRgb colour) {
    return (qRed(colour) + 4) / 8 + 32 * ((qGreen(colour) + 4) / 8);
}
QImage numbered(QSize size, int n) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colourOf(n));
    return image;
}

std::chrono::nanoseconds seconds(double s) {
    return std::chrono::nanoseconds(std::int64_t(s * 1e9));
}

// A recorder on a scripted source, driven and awaited on the main thread.
struct Recording {
    explicit Recording(QSize display = QSize(160, 100))
        : source(std::make_shared<ScriptedFrameSource>(display)), recorder(12, 900, source) {}

    std::optional<GIFRecorder::Failure> start() {
        std::optional<std::optional<GIFRecorder::Failure>> answer;
        recorder.start(ScreenInfo{}, [&](std::optional<GIFRecorder::Failure> failure) {
            EXPECT_TRUE(Dispatch::isMainThread());
            answer = failure;
        });
        EXPECT_TRUE(runEventLoopUntil([&] { return answer.has_value(); }));
        return answer.value_or(GIFRecorder::Failure{});
    }

    GIFRecorder::StopResult stop() {
        std::optional<GIFRecorder::StopResult> result;
        recorder.stop([&](GIFRecorder::StopResult r) {
            EXPECT_TRUE(Dispatch::isMainThread());
            result = r;
        });
        EXPECT_TRUE(runEventLoopUntil([&] { return result.has_value(); }, 60000));
        return result.value_or(GIFRecorder::failure(GIFError::encodeFailed));
    }

    // Hands frames numbered first … first + count - 1 to the recorder, `spacing` apart, the
    // first one `spacing` after the frame handed before.
    void deliver(int first, int count, std::chrono::nanoseconds spacing, int stream = -1) {
        for (int n = first; n < first + count; ++n) {
            next += spacing;
            source->deliver(numbered(size, n), next, stream);
        }
        source->settle(stream);
    }

    std::shared_ptr<ScriptedFrameSource> source;
    GIFRecorder recorder;
    QSize size{160, 100};
    Clock::time_point t0 = Clock::now();
    Clock::time_point next = t0;
};

GifDecoder::Animation readGif(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return GifDecoder::decode(file.readAll());
}

// The numbers of the frames a GIF shows, in order.
std::vector<int> shownNumbers(const GifDecoder::Animation& gif) {
    std::vector<int> numbers;
    for (const auto& frame : gif.frames) {
        numbers.push_back(
            numberOf(frame.shown.pixel(frame.shown.width() / 2, frame.shown.height() / 2)));
    }
    return numbers;
}

QString pathOf(const GIFRecorder::StopResult& result) {
    if (const auto* failure = std::get_if<GIFRecorder::Failure>(&result)) {
        ADD_FAILURE() << "the stop failed: " << failure->description.toStdString();
        return {};
    }
    return std::get<QString>(result);
}

std::optional<GIFError> errorOf(const GIFRecorder::StopResult& result) {
    const auto* failure = std::get_if<GIFRecorder::Failure>(&result);
    return failure != nullptr ? failure->error : std::nullopt;
}

QStringList savedFiles() {
    return QDir(OutputPaths::saveDirectory()).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(GIFRecorder, writesTheFramesInOrderAsALoopingGifWithOneDelay) {
    TempHome home;
    Recording r;
    ASSERT_FALSE(r.start().has_value());
    EXPECT_TRUE(r.recorder.isRecording());
    r.deliver(0, 5, seconds(0.1));
    const QString path = pathOf(r.stop());
    EXPECT_FALSE(r.recorder.isRecording());
    EXPECT_EQ(QFileInfo(path).dir().absolutePath(),
              QDir(OutputPaths::saveDirectory()).absolutePath());
    EXPECT_TRUE(QRegularExpression(R"(^Recording \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d\.gif$)")
                    .match(QFileInfo(path).fileName())
                    .hasMatch())
        << path.toStdString();
    const auto gif = readGif(path);
    ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
    EXPECT_EQ(gif.version, "89a");
    EXPECT_EQ(gif.loopCount, 0);
    EXPECT_EQ(shownNumbers(gif), (std::vector<int>{0, 1, 2, 3, 4}));
    for (const auto& frame : gif.frames) {
        EXPECT_EQ(frame.delayHundredths, 8) << "1/12 s, to the nearest hundredth";
    }
    EXPECT_EQ(firstDifference(gif.frames[3].shown, numbered(r.size, 3)), "");
    EXPECT_EQ(GIFRecorder::describe(GIFError::encodeFailed),
              "The operation couldn\u2019t be completed. (GIFRecorder.GIFError error 2.)");
}

// A stream delivering every 1/30 s: one and two deliveries after a stored frame are both closer
// than 1/12 s, so every third frame is kept, the very first one included.
// A GIF shown at 12 frames a second keeps 12 a second of the stream, so it plays at the speed the
// screen moved: from 30 a second, alternately every third and every second frame.
TEST(GIFRecorder, keepsTwelveFramesASecondOfAThirtyPerSecondStream) {
    TempHome home;
    Recording r;
    ASSERT_FALSE(r.start().has_value());
    r.deliver(0, 61, std::chrono::nanoseconds(33333333));
    const auto gif = readGif(pathOf(r.stop()));
    const std::vector<int> shown = shownNumbers(gif);
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 7),
              (std::vector<int>{0, 3, 5, 8, 10, 13, 15}));
    EXPECT_EQ(shown.size(), 25u) << "two seconds at 12 a second, and the first frame";
}

// A stream that pauses (a still screen sends nothing) starts a new beat: no burst of frames.
TEST(GIFRecorder, aPauseInTheStreamStartsANewBeat) {
    TempHome home;
    Recording r;
    ASSERT_FALSE(r.start().has_value());
    r.source->deliver(numbered(r.size, 0), r.t0);
    r.source->deliver(numbered(r.size, 1), r.t0 + seconds(1));
    r.source->deliver(numbered(r.size, 2), r.t0 + seconds(1.04));
    r.source->deliver(numbered(r.size, 3), r.t0 + seconds(1.09));
    r.source->settle();
    EXPECT_EQ(shownNumbers(readGif(pathOf(r.stop()))), (std::vector<int>{0, 1, 3}));
}

// The first frame after a start is kept whatever its time, also when it is older than the last
// frame of the recording before.
TEST(GIFRecorder, theFirstFrameAfterAStartIsAlwaysKept) {
    TempHome home;
    Recording r;
    ASSERT_FALSE(r.start().has_value());
    r.source->deliver(numbered(r.size, 5), r.t0 + std::chrono::hours(1));
    r.source->deliver(numbered(r.size, 6), r.t0 + std::chrono::hours(1) + seconds(0.05));
    r.source->settle();
    EXPECT_EQ(shownNumbers(readGif(pathOf(r.stop()))), std::vector<int>{5});

    ASSERT_FALSE(r.start().has_value());
    r.source->deliver(numbered(r.size, 9), r.t0);
    r.source->settle();
    EXPECT_EQ(shownNumbers(readGif(pathOf(r.stop()))), std::vector<int>{9});
}

// 600 frames are stored; later ones are dropped while the recording goes on.
TEST(GIFRecorder, storesAtMost600Frames) {
    TempHome home;
    Recording r;
    r.size = QSize(32, 20);
    r.source->setDisplays({{7, r.size, QRect(QPoint(0, 0), r.size)}});
    ASSERT_FALSE(r.start().has_value());
    bool ended = false;
    r.recorder.setEndedHandler([&](GIFRecorder::Failure) { ended = true; });
    r.deliver(0, 640, seconds(0.1));
    EXPECT_TRUE(r.recorder.isRecording()) << "a full recording goes on until its stop";
    const auto gif = readGif(pathOf(r.stop()));
    ASSERT_EQ(gif.frames.size(), 600u);
    EXPECT_EQ(shownNumbers(gif).back(), 599);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
}

TEST(GIFRecorder, framesAreShrunkToAtMost900PixelsWideAndNeverEnlarged) {
    const struct {
        QSize display, stored;
    } cases[] = {
        {{3024, 1964}, {900, 585}}, // a 2.0-scale display of 1512 × 982 points
        {{1920, 1080}, {900, 506}},
        {{900, 563}, {900, 563}},
        {{800, 600}, {800, 600}},
    };
    for (const auto& c : cases) {
        TempHome home;
        Recording r(c.display);
        r.size = c.display;
        ASSERT_FALSE(r.start().has_value());
        EXPECT_EQ(r.source->stream()->settings.pixelSize, c.display);
        EXPECT_EQ(r.source->stream()->settings.minimumFrameInterval,
                  std::chrono::microseconds(33333));
        EXPECT_TRUE(r.source->stream()->settings.showsCursor);
        r.deliver(0, 2, seconds(0.1));
        const auto gif = readGif(pathOf(r.stop()));
        EXPECT_EQ(gif.screen, c.stored) << c.display.width() << "x" << c.display.height();
        ASSERT_EQ(gif.frames.size(), 2u);
        EXPECT_EQ(gif.frames[1].shown.pixel(c.stored.width() - 1, c.stored.height() - 1),
                  colourOf(1));
    }
}

// A monitor changed in the middle of a recording: the GIF keeps its first size, and the new
// frames are fitted into it whole, centred, with black bars.
TEST(GIFRecorder, aFrameSizeThatChangesMidwayIsFittedIntoTheFirst) {
    TempHome home;
    Recording r;
    ASSERT_FALSE(r.start().has_value());
    r.deliver(0, 2, seconds(0.1));
    r.source->deliver(numbered(QSize(320, 160), 7), r.t0 + seconds(1));
    r.source->deliver(numbered(QSize(80, 100), 8), r.t0 + seconds(2));
    r.source->settle();
    const auto gif = readGif(pathOf(r.stop()));
    ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
    EXPECT_EQ(gif.screen, QSize(160, 100));
    ASSERT_EQ(gif.frames.size(), 4u);
    const QImage wide = gif.frames[2].shown; // 320 × 160 shrinks to 160 × 80
    EXPECT_EQ(wide.pixel(80, 5), qRgb(0, 0, 0));
    EXPECT_EQ(wide.pixel(80, 50), colourOf(7));
    EXPECT_EQ(wide.pixel(80, 94), qRgb(0, 0, 0));
    const QImage tall = gif.frames[3].shown; // 80 × 100 keeps its size, centred
    EXPECT_EQ(tall.pixel(20, 50), qRgb(0, 0, 0));
    EXPECT_EQ(tall.pixel(80, 50), colourOf(8));
    EXPECT_EQ(tall.pixel(140, 50), qRgb(0, 0, 0));
}

TEST(GIFRecorder, aStartWhileRecordingOrStartingIsRefusedAtOnceAndChangesNothing) {
    TempHome home;
    Recording r;
    r.source->setHoldStarts(true);
    std::optional<std::optional<GIFRecorder::Failure>> first;
    r.recorder.start(ScreenInfo{}, [&](std::optional<GIFRecorder::Failure> f) { first = f; });
    ASSERT_TRUE(runEventLoopUntil([&] { return r.source->startAsked(0); }));

    std::optional<GIFRecorder::Failure> refused;
    r.recorder.start(ScreenInfo{}, [&](std::optional<GIFRecorder::Failure> f) { refused = f; });
    ASSERT_TRUE(refused.has_value()) << "answered before start() returned";
    EXPECT_EQ(refused->error, GIFError::noDisplay) << "while starting";

    r.source->releaseStart(0);
    ASSERT_TRUE(runEventLoopUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(first->has_value());
    r.deliver(0, 2, seconds(0.1));

    refused.reset();
    r.recorder.start(ScreenInfo{}, [&](std::optional<GIFRecorder::Failure> f) { refused = f; });
    ASSERT_TRUE(refused.has_value()) << "answered before start() returned";
    EXPECT_EQ(refused->error, GIFError::noDisplay) << "while recording";
    EXPECT_EQ(refused->description, GIFRecorder::describe(GIFError::noDisplay));
    EXPECT_TRUE(r.recorder.isRecording());
    EXPECT_EQ(r.source->streamCount(), 1);

    r.deliver(2, 2, seconds(0.1));
    EXPECT_EQ(shownNumbers(readGif(pathOf(r.stop()))), (std::vector<int>{0, 1, 2, 3}));
}

TEST(GIFRecorder, aStopWhileIdleFailsAtOnceWithoutTouchingAnyFile) {
    TempHome home;
    Recording r;
    std::optional<GIFRecorder::StopResult> result;
    r.recorder.stop([&](GIFRecorder::StopResult s) { result = s; });
    ASSERT_TRUE(result.has_value()) << "answered before stop() returned";
    EXPECT_EQ(errorOf(*result), GIFError::noFrames);
    EXPECT_EQ(r.source->streamCount(), 0);
    EXPECT_FALSE(QDir(home.path() + "/Pictures/Pictavo").exists());
}

TEST(GIFRecorder, aStopBeforeAnyFrameSaysNoFramesAndWritesNothing) {
    TempHome home;
    Recording r;
    ASSERT_FALSE(r.start().has_value());
    const auto result = r.stop();
    EXPECT_EQ(errorOf(result), GIFError::noFrames);
    EXPECT_TRUE(r.source->stopAsked());
    EXPECT_EQ(savedFiles(), QStringList());
}

// The platform ends the stream on its own (its display went away): the recording stops taking
// frames, the next stop says there is nothing, and the next start records afresh.
TEST(GIFRecorder, aStreamThatEndsOnItsOwnLeavesNothingToStopAndANewStartWorks) {
    TempHome home;
    Recording r;
    std::vector<QString> ends;
    r.recorder.setEndedHandler([&](GIFRecorder::Failure failure) {
        EXPECT_TRUE(Dispatch::isMainThread());
        EXPECT_FALSE(failure.error.has_value()) << "the platform's own error";
        ends.push_back(failure.description);
    });
    ASSERT_FALSE(r.start().has_value());
    r.deliver(0, 3, seconds(0.1));
    r.source->end();
    EXPECT_FALSE(r.recorder.isRecording());
    ASSERT_TRUE(runEventLoopUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<QString>{"The display went away."});
    r.deliver(3, 2, seconds(0.1));
    std::optional<GIFRecorder::StopResult> result;
    r.recorder.stop([&](GIFRecorder::StopResult s) { result = s; });
    ASSERT_TRUE(result.has_value()) << "answered before stop() returned";
    EXPECT_EQ(errorOf(*result), GIFError::noFrames);
    EXPECT_EQ(savedFiles(), QStringList());

    ASSERT_FALSE(r.start().has_value());
    EXPECT_EQ(r.source->streamCount(), 2);
    r.deliver(10, 2, seconds(0.1));
    EXPECT_EQ(shownNumbers(readGif(pathOf(r.stop()))), (std::vector<int>{10, 11}));
    EXPECT_EQ(ends.size(), 1u) << "a stop is no end of its own";
}

// The stream ends after its first frame but before the recorder has answered the start: the start
// still answers first, and the end follows it.
TEST(GIFRecorder, aStreamThatEndsWhileStartingAnnouncesItsEndAfterTheStart) {
    TempHome home;
    Recording r;
    std::vector<std::string> events;
    r.recorder.setEndedHandler([&](GIFRecorder::Failure) { events.push_back("ended"); });
    r.source->setHoldStarts(true);
    r.recorder.start(ScreenInfo{}, [&](std::optional<GIFRecorder::Failure> failure) {
        events.push_back(failure ? "start failed" : "started");
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return r.source->startAsked(0); }));
    r.source->end(0);
    r.source->releaseStart(0);
    ASSERT_TRUE(runEventLoopUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"started", "ended"}));
    EXPECT_FALSE(r.recorder.isRecording());
    std::optional<GIFRecorder::StopResult> result;
    r.recorder.stop([&](GIFRecorder::StopResult s) { result = s; });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(errorOf(*result), GIFError::noFrames);
}

TEST(GIFRecorder, aStartThatCannotStartSaysWhyOnTheMainThread) {
    TempHome home;
    {
        Recording r;
        r.source->setDisplaysFailure(QStringLiteral("Could not connect to the X server."));
        const auto failure = r.start();
        ASSERT_TRUE(failure.has_value());
        EXPECT_FALSE(failure->error.has_value()) << "the platform's own error";
        EXPECT_EQ(failure->description, "Could not connect to the X server.");
    }
    {
        Recording r;
        r.source->setDisplays({});
        const auto failure = r.start();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->error, GIFError::noDisplay);
    }
    {
        Recording r;
        r.source->setStartFailure(
            QStringLiteral("The X server did not return the screen's pixels."));
        const auto failure = r.start();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->description, "The X server did not return the screen's pixels.");
        EXPECT_FALSE(r.recorder.isRecording());
        ASSERT_TRUE(r.start().has_value()) << "and the next start is tried afresh";
    }
}

// A new start while a stop is still stopping its stream: that stop writes the frames of its own
// recording, and the new recording has only its own.
TEST(GIFRecorder, aStartDuringAStopLeavesTheStopItsOwnFrames) {
    TempHome home;
    Recording r;
    ASSERT_FALSE(r.start().has_value());
    r.deliver(0, 3, seconds(0.1));
    r.source->setHoldStops(true);
    std::optional<GIFRecorder::StopResult> first;
    r.recorder.stop([&](GIFRecorder::StopResult s) { first = s; });
    ASSERT_TRUE(runEventLoopUntil([&] { return r.source->stopAsked(0); }));

    r.source->setHoldStops(false);
    ASSERT_FALSE(r.start().has_value());
    r.deliver(20, 2, seconds(0.1), 1);
    r.source->deliver(numbered(r.size, 30), r.t0 + seconds(5), 0); // the old stream, late
    r.source->settle(0);

    r.source->releaseStop(0);
    ASSERT_TRUE(runEventLoopUntil([&] { return first.has_value(); }, 60000));
    EXPECT_EQ(shownNumbers(readGif(pathOf(*first))), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(shownNumbers(readGif(pathOf(r.stop()))), (std::vector<int>{20, 21}));
}

TEST(GIFRecorder, twoRecordingsInOneSecondBothKeepTheirFile) {
    TempHome home;
    Recording r;
    QStringList paths;
    for (int round = 0; round < 2; ++round) {
        ASSERT_FALSE(r.start().has_value());
        r.deliver(round * 10, 2, seconds(0.1));
        paths << pathOf(r.stop());
    }
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_EQ(shownNumbers(readGif(paths[0])), (std::vector<int>{0, 1}));
    EXPECT_EQ(shownNumbers(readGif(paths[1])), (std::vector<int>{10, 11}));
}

TEST(GIFRecorder, encodeGIFWritesItsFramesOrSaysWhyNot) {
    TempHome home;
    EXPECT_EQ(std::get<GIFError>(GIFRecorder::encodeGIF({}, 1.0 / 12)), GIFError::noFrames);
    EXPECT_FALSE(QDir(home.path() + "/Pictures").exists()) << "no frames: no folder made";

    const auto one = GIFRecorder::encodeGIF({numbered(QSize(40, 30), 3)}, 1.0 / 12);
    const auto gif = readGif(std::get<QString>(one));
    EXPECT_EQ(gif.loopCount, 0);
    EXPECT_EQ(shownNumbers(gif), std::vector<int>{3});

    const auto mixed = GIFRecorder::encodeGIF(
        {numbered(QSize(40, 30), 1), numbered(QSize(80, 30), 2), numbered(QSize(40, 30), 4)}, 0.1);
    const auto three = readGif(std::get<QString>(mixed));
    EXPECT_EQ(three.screen, QSize(40, 30));
    EXPECT_EQ(shownNumbers(three), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(three.frames[0].delayHundredths, 10);

    // A save folder that cannot be made: a file is in its way.
    TempHome blocked;
    QDir().mkpath(blocked.path() + "/Pictures");
    QFile blocker(blocked.path() + "/Pictures/Pictavo");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(std::get<GIFError>(GIFRecorder::encodeGIF({numbered(QSize(40, 30), 1)}, 0.1)),
              GIFError::encodeFailed);
}
