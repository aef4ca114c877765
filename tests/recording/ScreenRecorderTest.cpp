// The screen recorder on the real test desktop, a real PulseAudio server, and the files checked
// with FFmpeg's own programs (ffprobe, ffmpeg) as a player would read them.
#include "recording/ScreenRecorder.h"

#include "platform/Dispatch.h"
#include "shared/OutputPaths.h"
#include "support/EventLoop.h"
#include "support/FirstDisplay.h"
#include "support/PrivatePulseServer.h"
#include "support/PrivateXServer.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

using Error = ScreenRecorder::Error;
using StopResult = ScreenRecorder::StopResult;

// Runs the program to its end, waiting at most two minutes, and hands back what it wrote to
// standard output; standard error and the exit code are filled in only when the caller asks for
// them, so the FFmpeg helpers below can read reports from either stream.
QByteArray runTool(const QString& program, const QStringList& arguments,
                   QByteArray* errors = nullptr, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (errors != nullptr) {
        *errors = process.readAllStandardError();
    }
    if (exitCode != nullptr) {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return process.readAllStandardOutput();
}

// "key=value" lines of ffprobe for one stream ("v:0", "a:0").
QMap<QString, QString> streamInfo(const QString& path, const QString& stream) {
    // ffprobe prints the chosen fields of the one selected stream as bare key=value lines (no
    // [STREAM] wrappers); when the file has no such stream it prints nothing and the map stays
    // empty, which is how a missing sound stream is detected.
    const QByteArray out =
        runTool("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                            "stream=codec_name,pix_fmt,width,height,profile,duration,sample_rate,"
                            "channels",
                            "-of", "default=noprint_wrappers=1", path});
    QMap<QString, QString> info;
    for (const QByteArray& line : out.split('\n')) {
        // Only the first '=' splits, so a value may itself contain '='.
        const int equals = line.indexOf('=');
        // Lines with no '=' (such as the empty one after the final newline) give -1 and are
        // skipped, as are lines whose key would be empty.
        if (equals > 0) {
            info[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(line.mid(equals + 1));
        }
    }
    return info;
}

// Decodes every frame of every stream, as a player would: what FFmpeg complained about, if
// anything. (ffprobe rather than ffmpeg -f null, which retimes variable-rate video to a guessed
// frame rate and complains about its own rounding.)
std::string decodeComplaints(const QString& path) {
    QByteArray errors;
    int code = 0;
    // Listing every frame's time of every stream makes ffprobe decode them all; with -v error,
    // anything on standard error is a real decoding complaint.
    const QByteArray frames = runTool(
        "ffprobe", {"-v", "error", "-show_entries", "frame=pts_time", "-of", "csv=p=0", path},
        &errors, &code);
    // A failure that printed nothing still counts as a complaint, e.g. "ffprobe failed with exit
    // code 1".
    if (code != 0 && errors.isEmpty()) {
        errors = "ffprobe failed with exit code " + QByteArray::number(code);
    }
    // A file that decodes without a word but holds no frames is not a playable recording either.
    if (errors.isEmpty() && frames.trimmed().isEmpty()) {
        errors = "no frames";
    }
    // An empty string means a clean decode, which is what the tests compare against.
    return errors.toStdString();
}

// When the last decoded video frame is shown, in seconds.
double lastFrameTime(const QString& path) {
    // One pts_time per decoded video frame, with csv=p=0 dropping the section name so each line is
    // just the number.
    const QByteArray out =
        runTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "frame=pts_time", "-of", "csv=p=0", path});
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // The last line printed is taken as the time of the last frame.
    return lines.isEmpty() ? -1 : lines.last().toDouble();
}

// The loudest sample of the sound, in dB below full scale (-91 for digital silence).
double loudestSound(const QString& path) {
    QByteArray errors;
    // The audio is decoded through the volumedetect filter and thrown away (-f null -); the filter
    // writes its report to standard error, and -nostdin keeps ffmpeg from reading the terminal.
    runTool("ffmpeg",
            {"-nostdin", "-i", path, "-map", "0:a", "-af", "volumedetect", "-f", "null", "-"},
            &errors);
    const auto match = QRegularExpression("max_volume: (-?[0-9.]+) dB").match(errors);
    // With no match (no sound stream, or ffmpeg failed) -1000 comes back, far below any loudness a
    // test expects.
    return match.hasMatch() ? match.captured(1).toDouble() : -1000;
}

// Hidden files are listed too, so a dot-named file left in the save directory still counts when a
// test expects none or exactly one.
QStringList recordings() {
    return QDir(OutputPaths::saveDirectory()).entryList(QDir::Files | QDir::Hidden);
}

// Only the display ID is set, taken from the first display found; with no display the default
// ScreenInfo is passed on as it is.
ScreenInfo testScreen() {
    ScreenInfo screen;
    if (const auto display = firstDisplay()) {
        screen.displayID = display->displayID;
    }
    return screen;
}

// Something moving on the screen, so that every frame differs from the one before.
class Animation : public QWidget {
public:
    // Frameless and bypassing the window manager, the window lands exactly at 100,100 with no
    // decoration, and it shows itself, so a test only has to declare one.
    Animation()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        setGeometry(100, 100, 640, 360);
        // About every 16 ms the step advances and a repaint is scheduled, so consecutive captured
        // frames differ.
        connect(&timer_, &QTimer::timeout, this, [this] {
            ++step_;
            update();
        });
        timer_.start(16);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The hue turns 7 degrees a step, wrapping at 360, and the black bar moves 9 pixels a
        // step, wrapping at the width; e.g. step 80 gives hue 560 % 360 = 200 and the bar at 720 %
        // 640 = 80.
        p.fillRect(rect(), QColor::fromHsv(step_ * 7 % 360, 200, 200));
        p.fillRect((step_ * 9) % width(), 0, 40, height(), Qt::black);
        p.drawText(20, 40, QString::number(step_));
    }

private:
    QTimer timer_;
    int step_ = 0;
};

// Drives one recorder through its public calls on the main thread, as the tray will.
struct Recording {
    // Each answer is counted as well as kept, so tests can check that each callback came exactly
    // once.
    ScreenRecorder recorder;
    int startAnswers = 0;
    std::optional<Error> startError;
    int stopAnswers = 0;
    std::optional<StopResult> stopResult;
    int endedByItself = 0;
    std::optional<Error> endedError;

    Recording() {
        // Receives the end of a recording that nobody asked to stop (a full disk, a lost sound or
        // X server).
        recorder.setEndedByItself([this](const Error& error) {
            ++endedByItself;
            endedError = error;
        });
    }

    bool start(bool audio, int timeoutMs = 30000) {
        // The count before the call lets a second start on the same Recording wait for its own
        // answer, not the earlier one.
        const int before = startAnswers;
        // Cleared so an error from an earlier refused start cannot make this start look failed.
        startError.reset();
        recorder.start(testScreen(), audio, [this](std::optional<Error> error) {
            // Answers must be delivered on the main thread, whatever thread produced them.
            EXPECT_TRUE(Dispatch::isMainThread());
            ++startAnswers;
            startError = error;
        });
        // True only when an answer came in time and carried no error; a time-out leaves startError
        // empty, so startFailure then reads "no answer to the start".
        return runEventLoopUntil([&] { return startAnswers > before; }, timeoutMs) && !startError;
    }

    bool stop() {
        const int before = stopAnswers;
        // Stopping finishes the file, which can take a while, hence the 60-second wait below; the
        // result says only that an answer came, and callers check file() for the path.
        recorder.stop([this](StopResult result) {
            EXPECT_TRUE(Dispatch::isMainThread());
            ++stopAnswers;
            stopResult = std::move(result);
        });
        return runEventLoopUntil([&] { return stopAnswers > before; }, 60000);
    }

    // Text for a failed start: the recorder's own description of the error, or a note that nothing
    // answered.
    std::string startFailure() const {
        return startError ? ScreenRecorder::describe(*startError).toStdString()
                          : std::string("no answer to the start");
    }

    // Empty both when no stop answer came and when the answer was an error.
    QString file() const {
        return stopResult && std::holds_alternative<QString>(*stopResult)
                   ? std::get<QString>(*stopResult)
                   : QString();
    }
};

// Turns a stop answer into one comparable string ("no answer", "error: ...", "file: <path>"), so
// answers can be checked for equality and printed on failure.
QString describe(const std::optional<StopResult>& result) {
    if (!result) {
        return "no answer";
    }
    if (const auto* error = std::get_if<Error>(&*result)) {
        return "error: " + ScreenRecorder::describe(*error);
    }
    return "file: " + std::get<QString>(*result);
}

// The condition is never met, so the event loop runs the full time, serving the recorder's
// callbacks and the animation timers meanwhile.
void keepRecording(int ms) {
    runEventLoopUntil([] { return false; }, ms);
}

bool noDesktop() {
    return qEnvironmentVariableIsEmpty("DISPLAY");
}

// A macro rather than a function, because GTEST_SKIP returns from the test body it appears in.
#define NEEDS_DESKTOP()                                                                            \
    if (noDesktop()) {                                                                             \
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";               \
    }

} // namespace

TEST(ScreenRecorder, describesItsOwnErrorsGenerically) {
    // Recorder errors are described generically, by case number: noDisplay is 0 and
    // alreadyRecording is 1.
    EXPECT_EQ(ScreenRecorder::describe(ScreenRecorder::RecorderError::noDisplay),
              "The operation couldn\u2019t be completed. (ScreenRecorder.RecorderError error 0.)");
    // Wrapped in Error, the case still gives the same text.
    EXPECT_EQ(ScreenRecorder::describe(Error(ScreenRecorder::RecorderError::alreadyRecording)),
              "The operation couldn\u2019t be completed. (ScreenRecorder.RecorderError error 1.)");
}

TEST(ScreenRecorder, recordsTheDisplayAndTheSystemAudioIntoAnMp4) {
    NEEDS_DESKTOP();
    TempHome home;
    // Sound is asked for below, so a running sound server is needed before the start.
    PrivatePulseServer server;
    ASSERT_TRUE(server.start()) << "pulseaudio did not start (scripts/setup installs it)";
    // The animation keeps every frame different from the one before.
    Animation animation;
    Recording recording;
    ASSERT_TRUE(recording.start(true)) << recording.startFailure();
    EXPECT_TRUE(recording.recorder.isRecording());
    // This is the tone that loudestSound finds below.
    server.playTone(2);
    // Timed from the start's answer until just before the stop, so the video, which also holds
    // frames from before the answer and up to the stop's end of capture, must run longer than this
    // and by no more than 1.5 s.
    QElapsedTimer clock;
    clock.start();
    keepRecording(3500);
    const double recorded = double(clock.elapsed()) / 1000;
    ASSERT_TRUE(recording.stop());
    const QString path = recording.file();
    ASSERT_FALSE(path.isEmpty()) << describe(recording.stopResult).toStdString();
    EXPECT_FALSE(recording.recorder.isRecording());
    EXPECT_EQ(recording.recorder.outputURL(), path);
    // The name is "Recording <year-month-day> at <hh.mm.ss>.mp4".
    EXPECT_TRUE(
        QRegularExpression("^Recording \\d{4}-\\d\\d-\\d\\d at \\d\\d\\.\\d\\d\\.\\d\\d\\.mp4$")
            .match(QFileInfo(path).fileName())
            .hasMatch())
        << path.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(OutputPaths::saveDirectory()).absolutePath());

    const auto video = streamInfo(path, "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    const auto display = firstDisplay();
    ASSERT_TRUE(display);
    // The video has the display's full pixel size, not a scaled-down one.
    EXPECT_EQ(video["width"].toInt(), display->pixelRect.width());
    EXPECT_EQ(video["height"].toInt(), display->pixelRect.height());
    const auto sound = streamInfo(path, "a:0");
    EXPECT_EQ(sound["codec_name"], "aac");
    EXPECT_EQ(sound["sample_rate"], "48000");
    EXPECT_EQ(sound["channels"], "2");
    // The sound lasts as long as the picture, and the picture as long as the recording.
    EXPECT_NEAR(sound["duration"].toDouble(), video["duration"].toDouble(), 0.1);
    // From the first frame (before the start's answer) to the stop's end of the capture.
    EXPECT_GT(video["duration"].toDouble(), recorded);
    EXPECT_LT(video["duration"].toDouble(), recorded + 1.5);
    // The tone reaches about -6 dB, so -12 leaves 6 dB of margin; digital silence would read -91
    // and no sound stream -1000.
    EXPECT_GT(loudestSound(path), -12) << "the tone played at half scale (-6 dB)";
    EXPECT_EQ(decodeComplaints(path), "");
    // A stop that was asked for must not also be reported as an end by itself.
    EXPECT_EQ(recording.endedByItself, 0);
}

// Flat patches of known colours: a player must show them as the screen did, which it does only
// when the colour matrix tagged on the stream is the one the pixels were converted with.
TEST(ScreenRecorder, aPlayerShowsTheScreensColours) {
    NEEDS_DESKTOP();
    TempHome home;
    const std::vector<QColor> colours = {Qt::red,
                                         Qt::green,
                                         Qt::blue,
                                         QColor(255, 140, 0),
                                         QColor(53, 132, 228),
                                         Qt::white,
                                         QColor(128, 128, 128),
                                         QColor(30, 30, 30)};
    // Eight 100-pixel cells across the top-left corner; each fills its background with its own
    // palette colour.
    QWidget patches(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    patches.setGeometry(0, 0, 800, 100);
    patches.setAutoFillBackground(true);
    // The cells are declared after their parent, so they are destroyed first and leave it before
    // it goes.
    std::vector<std::unique_ptr<QWidget>> cells;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        auto cell = std::make_unique<QWidget>(&patches);
        cell->setGeometry(int(i) * 100, 0, 100, 100);
        QPalette p;
        p.setColor(QPalette::Window, colours[i]);
        cell->setPalette(p);
        cell->setAutoFillBackground(true);
        cells.push_back(std::move(cell));
    }
    patches.show();
    ASSERT_TRUE(runEventLoopUntil([&] { return patches.isVisible(); }));
    // Time for the patches to be painted, so that the first recorded frame already shows them.
    keepRecording(300);
    Recording recording;
    ASSERT_TRUE(recording.start(false)) << recording.startFailure();
    keepRecording(800);
    ASSERT_TRUE(recording.stop());
    const QString path = recording.file();
    ASSERT_FALSE(path.isEmpty()) << describe(recording.stopResult).toStdString();

    QTemporaryDir out;
    const QString frame = out.filePath("frame.png");
    // ffmpeg writes the first video frame as a PNG, turning it back into RGB with the colour
    // matrix tagged on the stream.
    runTool("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-frames:v", "1", frame});
    const QImage shown(frame);
    ASSERT_FALSE(shown.isNull()) << "ffmpeg decoded no frame";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // The middle of each patch, e.g. patch 3 at (350, 50), far enough from the edges that
        // neighbouring colours cannot blend in.
        const QColor got = shown.pixelColor(int(i) * 100 + 50, 50);
        const QColor& want = colours[i];
        // Up to 6 levels per channel are allowed for the rounding of the RGB-to-YUV conversion and
        // back.
        EXPECT_LE(std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                            std::abs(got.blue() - want.blue())}),
                  6)
            << "patch " << i << ": shown " << got.name().toStdString() << ", on screen "
            << want.name().toStdString();
    }
}

TEST(ScreenRecorder, recordsWithoutASoundServerWhenNoSoundIsAsked) {
    NEEDS_DESKTOP();
    TempHome home;
    QTemporaryDir nowhere;
    const QByteArray previous = qgetenv("PULSE_SERVER");
    // A socket path in an empty directory, so no sound server can be reached there.
    qputenv("PULSE_SERVER", ("unix:" + nowhere.filePath("none")).toUtf8());
    Recording recording;
    const bool started = recording.start(false);
    // Restored straight after the start, so later tests see the environment as it was.
    qputenv("PULSE_SERVER", previous);
    ASSERT_TRUE(started) << recording.startFailure();
    keepRecording(1000);
    ASSERT_TRUE(recording.stop());
    const QString path = recording.file();
    ASSERT_FALSE(path.isEmpty()) << describe(recording.stopResult).toStdString();
    EXPECT_EQ(streamInfo(path, "v:0")["codec_name"], "h264");
    // No sound stream means ffprobe printed nothing for a:0.
    EXPECT_TRUE(streamInfo(path, "a:0").isEmpty()) << "no sound stream was asked for";
    EXPECT_EQ(decodeComplaints(path), "");
}

TEST(ScreenRecorder, soundAskedWithNoServerFailsToStartAndSaysSo) {
    NEEDS_DESKTOP();
    TempHome home;
    QTemporaryDir nowhere;
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", ("unix:" + nowhere.filePath("none")).toUtf8());
    Recording recording;
    // Started directly rather than through Recording::start, so the wait can be kept shorter than
    // the sound server's own time-out.
    recording.recorder.start(testScreen(), true, [&](std::optional<Error> error) {
        ++recording.startAnswers;
        recording.startError = error;
    });
    // The sound server's own time-out is five seconds: no server at all is known at once.
    const bool answered = runEventLoopUntil([&] { return recording.startAnswers > 0; }, 4000);
    qputenv("PULSE_SERVER", previous);
    ASSERT_TRUE(answered) << "waited for a server that is not there";
    ASSERT_TRUE(recording.startError.has_value());
    EXPECT_EQ(ScreenRecorder::describe(*recording.startError),
              "No sound server is running (PulseAudio or PipeWire).");
    EXPECT_FALSE(recording.recorder.isRecording());
    // A refused start leaves no file behind.
    EXPECT_TRUE(recordings().isEmpty()) << recordings().join(", ").toStdString();
    // The refused start left nothing running: the next one works.
    ASSERT_TRUE(recording.start(false));
    // The second, successful start is answered separately from the refused one.
    EXPECT_EQ(recording.startAnswers, 2);
    ASSERT_TRUE(recording.stop());
    EXPECT_FALSE(recording.file().isEmpty()) << describe(recording.stopResult).toStdString();
}

TEST(ScreenRecorder, guardsAnswerAtOnceAndLeaveTheRunningRecordingAlone) {
    NEEDS_DESKTOP();
    TempHome home;
    Recording recording;

    // Stop while idle: noDisplay, before stop() returns.
    int idleAnswers = 0;
    // With nothing recording, the answer comes synchronously, so it is counted before stop()
    // returns.
    recording.recorder.stop([&](StopResult result) {
        ++idleAnswers;
        ASSERT_TRUE(std::holds_alternative<Error>(result));
        EXPECT_EQ(ScreenRecorder::describe(std::get<Error>(result)),
                  ScreenRecorder::describe(ScreenRecorder::RecorderError::noDisplay));
    });
    EXPECT_EQ(idleAnswers, 1);

    // A start while one is starting, and one while it records: alreadyRecording at once.
    recording.recorder.start(testScreen(), false, [&](std::optional<Error> error) {
        ++recording.startAnswers;
        recording.startError = error;
    });
    std::vector<QString> refusals;
    const auto refused = [&](std::optional<Error> error) {
        refusals.push_back(error ? ScreenRecorder::describe(*error) : QString("started"));
    };
    recording.recorder.start(testScreen(), false, refused);
    EXPECT_EQ(refusals.size(), 1u) << "answered before start() returned";
    ASSERT_TRUE(runEventLoopUntil([&] { return recording.startAnswers > 0; }, 30000));
    ASSERT_FALSE(recording.startError.has_value());
    keepRecording(500);
    // A third start, now while recording, is refused the same way.
    recording.recorder.start(testScreen(), false, refused);
    ASSERT_EQ(refusals.size(), 2u);
    for (const QString& refusal : refusals) {
        EXPECT_EQ(refusal,
                  ScreenRecorder::describe(ScreenRecorder::RecorderError::alreadyRecording));
    }
    EXPECT_TRUE(recording.recorder.isRecording());
    // The path is set while recording, and the stop must answer with this same file.
    const QString path = *recording.recorder.outputURL();

    // The refused starts did not disturb the recording: it runs on until the stop, into the
    // same file.
    QElapsedTimer clock;
    clock.start();
    keepRecording(1500);
    ASSERT_TRUE(recording.stop());
    EXPECT_EQ(recording.file(), path) << describe(recording.stopResult).toStdString();
    // 0.5 s plus 1.5 s were recorded, with 0.3 s allowed for the start and stop: more than 1.7 s.
    EXPECT_GT(streamInfo(path, "v:0")["duration"].toDouble(), 1.5 + 0.5 - 0.3);
    // Exactly one file: neither refused start wrote one.
    EXPECT_EQ(recordings().size(), 1) << recordings().join(", ").toStdString();
    // A little more time, so any late or repeated answer would show up in the counts below.
    keepRecording(200);
    EXPECT_EQ(refusals.size(), 2u);
    EXPECT_EQ(recording.startAnswers, 1);
    EXPECT_EQ(recording.stopAnswers, 1);

    // Stopped, it is idle again.
    idleAnswers = 0;
    // A stop after the stop finds the recorder idle again and is answered with an error.
    recording.recorder.stop([&](StopResult result) {
        ++idleAnswers;
        EXPECT_TRUE(std::holds_alternative<Error>(result));
    });
    EXPECT_EQ(idleAnswers, 1);
}

TEST(ScreenRecorder, everyStopIsAnsweredOnceWithTheFinishedFile) {
    NEEDS_DESKTOP();
    TempHome home;
    Recording recording;
    ASSERT_TRUE(recording.start(false));
    keepRecording(500);
    std::vector<QString> answers;
    for (int i = 0; i < 3; ++i) {
        // Three stops in a row, all while the first is still finishing the file.
        recording.recorder.stop([&](StopResult result) { answers.push_back(describe(result)); });
    }
    EXPECT_TRUE(answers.empty()) << "the answers wait for the finished file";
    ASSERT_TRUE(runEventLoopUntil([&] { return answers.size() == 3; }, 60000));
    // Extra time in which a fourth, duplicate answer would arrive.
    keepRecording(300);
    ASSERT_EQ(answers.size(), 3u);
    const QString expected = "file: " + *recording.recorder.outputURL();
    for (const QString& answer : answers) {
        EXPECT_EQ(answer, expected);
    }
    EXPECT_EQ(recording.endedByItself, 0);
}

// A file size limit stands in for a full disk: writes past it fail (EFBIG) as they would with
// ENOSPC. The recording ends at once with a clear error, and what was written plays.
TEST(ScreenRecorder, aFullDiskEndsTheRecordingAndKeepsWhatWasWritten) {
    NEEDS_DESKTOP();
    TempHome home;
    Animation animation;
    Recording recording;
    ASSERT_TRUE(recording.start(false));
    const QString path = *recording.recorder.outputURL();
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the test
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Room for 300 KiB more than is written so far; e.g. a file at 100 KiB may grow to 400 KiB
    // before writes fail.
    small.rlim_cur = QFileInfo(path).size() + 300 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ended = runEventLoopUntil([&] { return recording.endedByItself > 0; }, 60000);
    // The limit applies to the whole process, so it is lifted before any assertion can leave the
    // test.
    setrlimit(RLIMIT_FSIZE, &previous);
    ASSERT_TRUE(ended) << "still recording with a full disk";
    EXPECT_FALSE(recording.recorder.isRecording());
    ASSERT_TRUE(recording.endedError.has_value());
    EXPECT_EQ(ScreenRecorder::describe(*recording.endedError),
              "The recording reached the largest file size allowed here: it was stopped, and "
              "what was recorded until then was kept.");
    // The next stop finds nothing recording.
    ASSERT_TRUE(recording.stop());
    ASSERT_TRUE(std::holds_alternative<Error>(*recording.stopResult));
    EXPECT_EQ(ScreenRecorder::describe(std::get<Error>(*recording.stopResult)),
              ScreenRecorder::describe(ScreenRecorder::RecorderError::noDisplay));
    EXPECT_EQ(recording.endedByItself, 1);

    ASSERT_TRUE(QFileInfo::exists(path));
    // The file never grew past the limit.
    EXPECT_LE(QFileInfo(path).size(), qint64(small.rlim_cur));
    EXPECT_EQ(decodeComplaints(path), "");
    EXPECT_GT(lastFrameTime(path), 0.5) << "the fragments written before the disk filled play";
}

// The writer failing and a stop asked for at the same moment: the stop is answered once, with
// one or the other, and the owner is not also told of an end by itself.
TEST(ScreenRecorder, aStopRacingAFullDiskIsAnsweredOnce) {
    NEEDS_DESKTOP();
    TempHome home;
    Animation animation;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    for (int round = 0; round < 4; ++round) {
        Recording recording;
        ASSERT_TRUE(recording.start(false));
        // Each round records a different time (300, 500, 700, 900 ms) to move the moment of the
        // race.
        keepRecording(300 + 200 * round);
        const QString path = *recording.recorder.outputURL();
        rlimit small = previous;
        // One byte of room, so the writer's very next write fails at about the same time as the
        // stop.
        small.rlim_cur = QFileInfo(path).size() + 1;
        setrlimit(RLIMIT_FSIZE, &small);
        std::vector<QString> answers;
        recording.recorder.stop([&](StopResult result) { answers.push_back(describe(result)); });
        const bool answered = runEventLoopUntil([&] { return !answers.empty(); }, 60000);
        setrlimit(RLIMIT_FSIZE, &previous);
        ASSERT_TRUE(answered) << "round " << round;
        // Time for a second answer or an end by itself to arrive, if either would.
        keepRecording(300);
        EXPECT_EQ(answers.size(), 1u) << "round " << round;
        EXPECT_EQ(recording.endedByItself, 0) << "round " << round;
        EXPECT_FALSE(recording.recorder.isRecording());
    }
}

// The sound server going away mid-recording (a crash, a restart) ends the recording with a clear
// error; the file is finished and plays.
TEST(ScreenRecorder, aSoundServerGoneEndsTheRecordingAndKeepsTheFile) {
    NEEDS_DESKTOP();
    TempHome home;
    PrivatePulseServer server;
    ASSERT_TRUE(server.start());
    Recording recording;
    ASSERT_TRUE(recording.start(true)) << recording.startFailure();
    const QString path = *recording.recorder.outputURL();
    keepRecording(1500);
    // The server stops after 1.5 s of recording, which is why the file must play for more than a
    // second.
    server.stop();
    ASSERT_TRUE(runEventLoopUntil([&] { return recording.endedByItself > 0; }, 30000));
    keepRecording(300);
    EXPECT_EQ(recording.endedByItself, 1);
    EXPECT_EQ(ScreenRecorder::describe(*recording.endedError),
              "The sound server went away while recording.");
    EXPECT_FALSE(recording.recorder.isRecording());
    EXPECT_EQ(decodeComplaints(path), "");
    EXPECT_GT(lastFrameTime(path), 1.0);
}

// Runs only as the child of the test below: records the test desktop until it is killed.
TEST(ScreenRecorderChild, recordsUntilKilled) {
    // Only the parent test sets this, so a normal run skips the child.
    if (qEnvironmentVariableIsEmpty("PICTAVO_RECORDER_CHILD")) {
        GTEST_SKIP() << "runs as a child of aRecordingKilledMidwayPlaysUpToAboutItsLastSecond";
    }
    Animation animation;
    Recording recording;
    ASSERT_TRUE(recording.start(true)) << recording.startFailure();
    // The line the parent reads the path from; flushed because standard output to a pipe is
    // block-buffered and the child is killed without flushing.
    std::printf("recording %s\n", recording.recorder.outputURL()->toUtf8().constData());
    std::fflush(stdout);
    QTimer progress;
    // Every 50 ms, the time of the last frame handed to the file, divided by 1e6 into the seconds
    // ffprobe reports.
    QObject::connect(&progress, &QTimer::timeout, [&] {
        std::printf("handed to the file up to %.3f\n",
                    double(recording.recorder.statistics().lastFrameTime.count()) / 1e6);
        std::fflush(stdout);
    });
    progress.start(50);
    // Far longer than the parent waits before killing the child.
    keepRecording(120000);
}

TEST(ScreenRecorder, aRecordingKilledMidwayPlaysUpToAboutItsLastSecond) {
    NEEDS_DESKTOP();
    TempHome home;
    PrivatePulseServer server;
    ASSERT_TRUE(server.start());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PICTAVO_RECORDER_CHILD", "1");
    child.setProcessEnvironment(environment);
    // The same test binary, filtered down to the child test and marked by the environment
    // variable.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ScreenRecorderChild.recordsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    // Reads the child's output until the path line has come in.
    while (!output.contains("recording ") && child.waitForReadyRead(30000)) {
        output += child.readAllStandardOutput();
    }
    while (!output.contains('\n') && child.waitForReadyRead(5000)) {
        output += child.readAllStandardOutput();
    }
    const int at = output.indexOf("recording ");
    ASSERT_GE(at, 0) << output.toStdString() << child.readAllStandardError().toStdString();
    // 10 is the length of "recording ", so what follows up to the newline is the path.
    const QString path = QString::fromUtf8(output.mid(at + 10).split('\n').first());
    QElapsedTimer clock;
    clock.start();
    // The tone plays and the recording runs for 4 s after the path appeared, timed for the
    // comparison below.
    server.playTone(4);
    keepRecording(4000);
    const double recorded = double(clock.elapsed()) / 1000;
    child.kill(); // SIGKILL: nothing of the recorder runs after this
    child.waitForFinished();

    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(decodeComplaints(path), "");
    output += child.readAllStandardOutput();
    // The lookahead takes only the last "handed" line; e.g. from "... up to 3.950\n... up to
    // 4.000\n" it captures 4.000.
    const auto handed = QRegularExpression("handed to the file up to ([0-9.]+)\\n(?!.*handed)",
                                           QRegularExpression::DotMatchesEverythingOption)
                            .match(QString::fromUtf8(output));
    ASSERT_TRUE(handed.hasMatch()) << output.toStdString();
    const double encoded = handed.captured(1).toDouble();
    const double last = lastFrameTime(path);
    std::printf("recorded for %.2f s, frames handed to the file up to %.2f s, the file plays "
                "%.2f s\n",
                recorded, encoded, last);
    // What reached the file is lost only in the fragment being filled: half a second and the
    // gap to the frame that closes it.
    EXPECT_GT(last, encoded - 1.0);
    // And the encoder keeps up, so that is about the last second of the recording. (Not under
    // the sanitizers, where it runs several times slower and its queue holds more.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_GT(last, recorded - 1.5);
#endif
    EXPECT_EQ(streamInfo(path, "v:0")["pix_fmt"], "yuv420p");
    EXPECT_EQ(streamInfo(path, "a:0")["codec_name"], "aac");
}

// Runs only as the child of the test below, on an X server that the parent takes away.
TEST(ScreenRecorderChild, recordsUntilTheServerGoesAway) {
    // Only the parent test below sets this variable.
    if (qEnvironmentVariableIsEmpty("PICTAVO_RECORDER_SERVER_CHILD")) {
        GTEST_SKIP() << "runs as a child of aDisplayGoneEndsTheRecordingOnceAndKeepsTheFile";
    }
    // The child gets its own save directory.
    TempHome home;
    Recording recording;
    ASSERT_TRUE(recording.start(false)) << recording.startFailure();
    std::printf("recording %s\n", recording.recorder.outputURL()->toUtf8().constData());
    std::fflush(stdout);
    // Losing the X server must end the recording by itself within a minute.
    ASSERT_TRUE(runEventLoopUntil([&] { return recording.endedByItself > 0; }, 60000))
        << "recording on without an X server";
    keepRecording(300);
    EXPECT_EQ(recording.endedByItself, 1);
    EXPECT_FALSE(recording.recorder.isRecording());
    ASSERT_TRUE(recording.stop());
    EXPECT_TRUE(std::holds_alternative<Error>(*recording.stopResult));
    // The path is still known after the end, so the child can check the file itself.
    const QString path = *recording.recorder.outputURL();
    std::printf("ended: %s\n",
                ScreenRecorder::describe(*recording.endedError).toUtf8().constData());
    // The brackets make a clean decode print as "[]", which the parent looks for.
    std::printf("complaints: [%s]\n", decodeComplaints(path).c_str());
    std::printf("last frame: %.3f\n", lastFrameTime(path));
    std::fflush(stdout);
}

TEST(ScreenRecorder, aDisplayGoneEndsTheRecordingOnceAndKeepsTheFile) {
    // The test brings up its own X server, so it needs no test desktop.
    PrivateXServer x;
    ASSERT_TRUE(x.start("640x480")) << "Xvfb did not start";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", x.display());
    // Only the recorder uses the private server, so taking it away cannot end the child through
    // Qt.
    environment.insert("QT_QPA_PLATFORM", "offscreen"); // Qt itself stays off that server
    environment.insert("PICTAVO_RECORDER_SERVER_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ScreenRecorderChild.recordsUntilTheServerGoesAway"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    while (!output.contains("recording ") && child.waitForReadyRead(30000)) {
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("recording ")) << output.toStdString();
    // 1.5 s of recording before the server is stopped.
    keepRecording(1500);
    x.stop();
    ASSERT_TRUE(child.waitForFinished(120000));
    output += child.readAllStandardOutput();
    // Google Test exits with a non-zero code when any assertion fails, so 0 means all of the
    // child's checks passed.
    EXPECT_EQ(child.exitCode(), 0)
        << output.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(QRegularExpression("ended: .*X server").match(QString::fromUtf8(output)).hasMatch())
        << output.toStdString();
    EXPECT_TRUE(output.contains("complaints: []")) << output.toStdString();
    const auto last = QRegularExpression("last frame: ([0-9.]+)").match(QString::fromUtf8(output));
    ASSERT_TRUE(last.hasMatch()) << output.toStdString();
    // Most of the 1.5 s recorded before the server went away must play.
    EXPECT_GT(last.captured(1).toDouble(), 1.25) << "the picture lasts until the server went away";
}
