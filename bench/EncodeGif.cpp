// encode-gif FRAMES_DIR OUT.gif [--fast]: the PNG files of FRAMES_DIR, in name order, recorded
// as a GIF by Pictavo's own GIF recorder, as if a display showed them at 12 frames a second:
// the same sampling, scaling, encoding while recording and writing as a real recording. Frames
// come in real time (a 600-frame clip takes 50 s), or as fast as they can be read with --fast.
// Prints the seconds from "stop" to the file written, the CPU time and the peak memory of the
// whole run. OUT.gif is overwritten.
#include "recording/GIFRecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A stream that hands out the folder's pictures, stamped one frame interval apart.
class FolderStream : public FrameSource::Stream {
public:
    FolderStream(QStringList paths, Clock::duration interval, bool paced, SerialQueue& queue,
                 std::function<void(FrameStream::Frame)> onFrame, int depth,
                 std::function<void()> allHandedOver)
        : paths_(std::move(paths)), interval_(interval), paced_(paced), queue_(queue),
          onFrame_(std::move(onFrame)), depth_(depth), allHandedOver_(std::move(allHandedOver)) {}
    ~FolderStream() override { end(); }

    void start(FrameStream::Answer answer) override {
        thread_ = std::thread([this, answer = std::move(answer)] { run(answer); });
    }
    void stop(FrameStream::Answer answer) override {
        end();
        answer(std::nullopt);
    }

    static std::atomic<int> waits; // times the sample queue had a full queue of frames

private:
    void end() {
        stopping_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Runs on the stream's own thread.
    void run(const FrameStream::Answer& started) {
        const Clock::time_point first = Clock::now();
        auto inFlight = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < paths_.size() && !stopping_; ++i) {
            QImage image = QImage(paths_[i]).convertToFormat(QImage::Format_RGB32);
            if (i == 0) {
                started(image.isNull() ? std::optional(ScreenCapture::Failure{"unreadable frame"})
                                       : std::nullopt);
            }
            const Clock::time_point at = first + i * interval_;
            if (paced_) {
                std::this_thread::sleep_until(at);
            }
            // A real stream would drop this frame; here every frame counts, so it waits.
            for (bool waited = false; inFlight->load() >= depth_; waited = true) {
                waits += !waited;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ++*inFlight;
            queue_.async([onFrame = onFrame_, inFlight, frame = FrameStream::Frame{image, at}] {
                onFrame(frame);
                --*inFlight;
            });
        }
        while (inFlight->load() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!stopping_) {
            allHandedOver_();
        }
    }

    QStringList paths_;
    Clock::duration interval_;
    bool paced_;
    SerialQueue& queue_;
    std::function<void(FrameStream::Frame)> onFrame_;
    int depth_;
    std::function<void()> allHandedOver_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
std::atomic<int> FolderStream::waits{0};

class FolderSource : public FrameSource {
public:
    FolderSource(QStringList paths, QSize size, bool paced, std::function<void()> allHandedOver)
        : paths_(std::move(paths)), size_(size), paced_(paced),
          allHandedOver_(std::move(allHandedOver)) {}

    ScreenCapture::Result<std::vector<ScreenCapture::Display>> displays() override {
        return std::vector<ScreenCapture::Display>{{1, size_, QRect(QPoint(0, 0), size_)}};
    }
    std::unique_ptr<Stream> open(const FrameStream::Settings& settings, SerialQueue& queue,
                                 std::function<void(FrameStream::Frame)> onFrame,
                                 std::function<void(ScreenCapture::Failure)>) override {
        // Frames one 12th of a second apart, rounded up to whole nanoseconds.
        const Clock::duration interval = std::chrono::nanoseconds(83333334);
        return std::make_unique<FolderStream>(paths_, interval, paced_, queue, std::move(onFrame),
                                              settings.queueDepth, allHandedOver_);
    }

private:
    QStringList paths_;
    QSize size_;
    bool paced_;
    std::function<void()> allHandedOver_;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    const bool fast = argc == 4 && std::strcmp(argv[3], "--fast") == 0;
    if (argc != 3 && !fast) {
        std::fprintf(stderr, "usage: %s FRAMES_DIR OUT.gif [--fast]\n", argv[0]);
        return 64;
    }
    // The recording goes to the save folder of a home of its own, then to OUT.gif.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QStringList paths;
    for (const QString& name : dir.entryList({"*.png"}, QDir::Files, QDir::Name)) {
        paths << dir.filePath(name);
    }
    const QSize size = paths.isEmpty() ? QSize() : QImage(paths.front()).size();
    if (size.isEmpty()) {
        std::fprintf(stderr, "encode-gif: no readable PNG files in %s\n", argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);

    QElapsedTimer recording, stopping;
    int status = 0;
    std::unique_ptr<GIFRecorder> recorder;
    auto source = std::make_shared<FolderSource>(paths, size, !fast, [&] {
        Dispatch::toMain([&] {
            std::printf("recorded %lld frames in %.1f s\n", (long long)paths.size(),
                        recording.elapsed() / 1000.0);
            stopping.start();
            recorder->stop([&](GIFRecorder::StopResult result) {
                const double seconds = stopping.nsecsElapsed() / 1e9;
                if (const auto* failure = std::get_if<GIFRecorder::Failure>(&result)) {
                    std::fprintf(stderr, "encode-gif: %s\n",
                                 failure->description.toLocal8Bit().constData());
                    status = 1;
                } else {
                    const QString written = std::get<QString>(result);
                    QFile::remove(out);
                    if (!QFile::rename(written, out) &&
                        !(QFile::copy(written, out) && QFile::remove(written))) {
                        std::fprintf(stderr, "encode-gif: cannot write %s\n", argv[2]);
                        status = 1;
                    }
                    std::printf("stop to file written: %.2f s\n", seconds);
                    std::printf("%s: %.2f MB\n", argv[2], QFile(out).size() / 1e6);
                }
                QCoreApplication::exit(status);
            });
        });
    });
    recorder = std::make_unique<GIFRecorder>(12, 900, source);
    recording.start();
    recorder->start(ScreenInfo{}, [](std::optional<GIFRecorder::Failure> failure) {
        if (failure) {
            std::fprintf(stderr, "encode-gif: %s\n",
                         failure->description.toLocal8Bit().constData());
            QCoreApplication::exit(1);
        }
    });
    status = QCoreApplication::exec();
    recorder.reset();
    std::printf("CPU %.1f s, peak resident memory %.0f MiB", cpuSeconds(), peakMiB());
    if (FolderStream::waits > 0) {
        std::printf(", the sample queue fell behind %d times", FolderStream::waits.load());
    }
    std::printf("\n");
    return status;
}
