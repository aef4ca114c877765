// record-screen SECONDS OUT.mp4 [--audio] [--x264 KEY=VALUE,...]: records the display under the
// pointer on DISPLAY for SECONDS with Pictavo's own recorder, moves the file to OUT.mp4 and
// prints what it took: frames captured, dropped and written, CPU seconds and peak memory.
// --x264 overrides the encoder's settings (preset, tune, crf, threads, keyint) to compare them.
#include "platform/ScreenCapture.h"
#include "recording/ScreenRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Prints the usage line and returns exit status 64, the same status the other bench programs give
// for bad arguments, so that main can return it directly.
int usage(const char* program) {
    std::fprintf(stderr, "usage: %s SECONDS OUT.mp4 [--audio] [--x264 KEY=VALUE,...]\n", program);
    return 64;
}

// Applies a comma-separated list of KEY=VALUE items to encoding in order. For example,
// "preset=veryfast,crf=23" sets preset to "veryfast" and crf to 23. The value is everything after
// the first '=', and an item without '=' gets an empty value. A number that does not parse becomes
// 0 without complaint. An unknown key returns false, but the items before it stay applied.
bool applyEncoding(const QString& list, VideoFile::Encoding& encoding) {
    for (const QString& item : list.split(',', Qt::SkipEmptyParts)) {
        const QString key = item.section('=', 0, 0);
        const QString value = item.section('=', 1);
        if (key == "preset") {
            encoding.preset = value;
        } else if (key == "tune") {
            encoding.tune = value;
        } else if (key == "crf") {
            encoding.crf = value.toInt();
        } else if (key == "threads") {
            encoding.threads = value.toInt();
        } else if (key == "keyint") {
            encoding.keyint = value.toInt();
        } else {
            return false;
        }
    }
    return true;
}

// The display under the pointer, as the tray would pass it.
ScreenInfo screenUnderPointer() {
    // If the displays cannot be listed or none contains the pointer, the ScreenInfo is returned
    // default-constructed, with no displayID set.
    ScreenInfo screen;
    const auto listed = ScreenCapture::displays();
    if (const auto* displays = std::get_if<std::vector<ScreenCapture::Display>>(&listed)) {
        // An unknown pointer position falls back to (0, 0), so the display containing the origin
        // is chosen.
        const QPoint pointer = ScreenCapture::pointerPixel().value_or(QPoint());
        for (const auto& display : *displays) {
            if (display.pixelRect.contains(pointer)) {
                screen.displayID = display.displayID;
                break;
            }
        }
    }
    return screen;
}

// User plus system CPU time of the process, in seconds, with microsecond parts added as fractions.
double cpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
           double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        return usage(argv[0]);
    }
    bool secondsOk = false;
    const double seconds = QString::fromLocal8Bit(argv[1]).toDouble(&secondsOk);
    const QString out = QString::fromLocal8Bit(argv[2]);
    bool audio = false;
    VideoFile::Encoding encoding;
    for (int i = 3; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == "--audio") {
            audio = true;
        } else if (argument == "--x264" && i + 1 < argc &&
                   applyEncoding(QString::fromLocal8Bit(argv[++i]), encoding)) {
        } else {
            return usage(argv[0]);
        }
    }
    if (!secondsOk || seconds <= 0) {
        return usage(argv[0]);
    }

    ScreenRecorder recorder(encoding);
    int status = 0;
    QElapsedTimer clock;
    rusage before{};
    // Records the exit status and leaves the event loop. main returns status, not the result of
    // exec.
    const auto finish = [&](int code) {
        status = code;
        QCoreApplication::exit(code);
    };
    // Covers a recording that ends without stop being called, such as a failure partway through.
    recorder.setEndedByItself([&](const ScreenRecorder::Error& error) {
        std::fprintf(stderr, "Recording failed: %s\n",
                     ScreenRecorder::describe(error).toLocal8Bit().constData());
        finish(1);
    });
    recorder.start(screenUnderPointer(), audio, [&](std::optional<ScreenRecorder::Error> error) {
        if (error) {
            std::fprintf(stderr, "Couldn't start: %s\n",
                         ScreenRecorder::describe(*error).toLocal8Bit().constData());
            finish(1);
            return;
        }
        // The CPU and wall-clock baselines are taken only after a successful start, so start-up
        // cost stays out of the figures.
        getrusage(RUSAGE_SELF, &before);
        clock.start();
        std::printf("recording to %s\n", recorder.outputURL()->toLocal8Bit().constData());
        std::fflush(stdout);
        // SECONDS is converted to milliseconds, so 2.5 gives 2500 ms. The printed rates use the
        // measured elapsed time, which includes stopping, not SECONDS.
        QTimer::singleShot(int(seconds * 1000), [&] {
            recorder.stop([&](const ScreenRecorder::StopResult& result) {
                const double elapsed = double(clock.nsecsElapsed()) / 1e9;
                rusage after{};
                getrusage(RUSAGE_SELF, &after);
                if (const auto* error = std::get_if<ScreenRecorder::Error>(&result)) {
                    std::fprintf(stderr, "Recording failed: %s\n",
                                 ScreenRecorder::describe(*error).toLocal8Bit().constData());
                    finish(1);
                    return;
                }
                const QString path = std::get<QString>(result);
                // The old OUT.mp4 is removed first because QFile::rename does not overwrite an
                // existing file.
                QFile::remove(out);
                if (!QFile::rename(path, out)) {
                    std::fprintf(stderr, "could not move %s to %s\n",
                                 path.toLocal8Bit().constData(), out.toLocal8Bit().constData());
                    finish(1);
                    return;
                }
                const auto s = recorder.statistics();
                std::printf("seconds: %.2f\n", elapsed);
                std::printf("frames captured: %llu (%.1f a second)\n",
                            static_cast<unsigned long long>(s.framesCaptured),
                            double(s.framesCaptured) / elapsed);
                std::printf("frames dropped: %llu\n",
                            static_cast<unsigned long long>(s.framesDropped));
                std::printf("frames written: %llu (%.1f a second; unchanged, not encoded: %llu)\n",
                            static_cast<unsigned long long>(s.framesWritten),
                            double(s.framesWritten) / elapsed,
                            static_cast<unsigned long long>(s.framesUnchanged));
                // The share of one core is CPU time over wall time. For example, 3 CPU seconds in
                // 10 elapsed seconds prints 30 %.
                std::printf("CPU seconds: %.2f (%.0f %% of one core)\n",
                            cpuSeconds(after) - cpuSeconds(before),
                            100 * (cpuSeconds(after) - cpuSeconds(before)) / elapsed);
                // On Linux ru_maxrss is in kibibytes, so dividing by 1024 gives MiB.
                std::printf("peak memory: %.1f MiB\n", double(after.ru_maxrss) / 1024);
                // The byte count comes from the recorder's statistics, not from the size of the
                // moved file.
                std::printf("file: %s, %llu bytes\n", out.toLocal8Bit().constData(),
                            static_cast<unsigned long long>(s.bytesWritten));
                finish(0);
            });
        });
    });
    app.exec();
    return status;
}
