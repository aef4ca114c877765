// What one full-HD frame costs the screen recorder: finding what changed since the frame before
// (memcmp by bands, against hashing the frame once), and converting + encoding + writing a frame
// that is unchanged, partly changed (a terminal scrolling) or wholly new (motion over the whole
// screen), in CPU time of the whole process (x264's threads included).
#include "platform/VideoFile.h"
#include "recording/ChangedRows.h"

#include <QTemporaryFile>
#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int width = 1920, height = 1080;

QImage noise(std::uint32_t seed) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t x = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int i = 0; i < width; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Smooth areas with some grain, like a photo or a video.
            row[i] = 0xff000000u | ((std::uint32_t(i + y) & 0xff) << 16) |
                     ((std::uint32_t(y / 4) & 0xff) << 8) | (x & 0x1f);
        }
    }
    return image;
}

void BM_ChangedRowsOfEqualFrames(benchmark::State& state) {
    const QImage a = noise(1);
    const QImage b = a.copy();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ChangedRows::between(a, b));
    }
}
BENCHMARK(BM_ChangedRowsOfEqualFrames)->Unit(benchmark::kMillisecond);

void BM_ChangedRowsOfNewFrames(benchmark::State& state) {
    const QImage a = noise(1);
    const QImage b = noise(2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ChangedRows::between(a, b));
    }
}
BENCHMARK(BM_ChangedRowsOfNewFrames)->Unit(benchmark::kMillisecond);

// The other way to find an unchanged frame: a 64-bit hash of each band, kept from the frame
// before (one image read instead of two).
void BM_HashingEveryBand(benchmark::State& state) {
    const QImage a = noise(1);
    std::vector<std::uint64_t> hashes(std::size_t(height / 16 + 1));
    for (auto _ : state) {
        for (int band = 0; band * 16 < height; ++band) {
            const auto* words = reinterpret_cast<const std::uint64_t*>(a.constScanLine(band * 16));
            const std::size_t count = std::size_t(a.bytesPerLine()) * 16 / 8;
            std::uint64_t h[4] = {1, 2, 3, 4};
            for (std::size_t i = 0; i + 4 <= count; i += 4) {
                for (int lane = 0; lane < 4; ++lane) {
                    h[lane] = (h[lane] ^ words[i + std::size_t(lane)]) * 0x9e3779b97f4a7c15ull;
                }
            }
            hashes[std::size_t(band)] = h[0] ^ (h[1] >> 1) ^ (h[2] >> 2) ^ (h[3] >> 3);
        }
        benchmark::DoNotOptimize(hashes.data());
    }
}
BENCHMARK(BM_HashingEveryBand)->Unit(benchmark::kMillisecond);

// PICTAVO_X264="threads=1,tune=,crf=26" compares other encoder settings with the defaults.
VideoFile::Encoding encodingToCompare() {
    VideoFile::Encoding encoding;
    for (const QString& item :
         qEnvironmentVariable("PICTAVO_X264").split(',', Qt::SkipEmptyParts)) {
        const QString key = item.section('=', 0, 0), value = item.section('=', 1);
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
        }
    }
    return encoding;
}

// Adds frames to a temporary file, one each iteration, 1/60 s apart.
void encode(benchmark::State& state, int changedRows, bool newContent) {
    QTemporaryFile file;
    file.open();
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_WRONLY | O_CLOEXEC);
    auto opened = VideoFile::open(fd, {QSize(width, height), false, encodingToCompare()});
    if (std::holds_alternative<VideoFile::Failure>(opened)) {
        state.SkipWithError("the encoder did not open");
        return;
    }
    auto& video = *std::get<std::unique_ptr<VideoFile>>(opened);
    std::vector<QImage> frames;
    for (std::uint32_t i = 0; i < 8; ++i) {
        frames.push_back(noise(i));
    }
    QImage base = frames[0].copy();
    long long n = 0;
    video.addFrame(base, std::chrono::microseconds(0), {{0, height}});
    for (auto _ : state) {
        ++n;
        std::vector<VideoFile::Rows> changed;
        const QImage* image = &base;
        if (newContent) {
            image = &frames[std::size_t(n % 8)];
            changed = {{0, height}};
        } else if (changedRows > 0) {
            // A terminal: its rows move up by one line of text.
            const int top = 200, lines = changedRows;
            std::memmove(base.scanLine(top), base.scanLine(top + 16),
                         std::size_t(base.bytesPerLine()) * std::size_t(lines - 16));
            std::memcpy(base.scanLine(top + lines - 16), frames[std::size_t(n % 8)].scanLine(0),
                        std::size_t(base.bytesPerLine()) * 16);
            changed = {{top, top + lines}};
        }
        if (video.addFrame(*image, std::chrono::microseconds(n * 16667), changed)) {
            state.SkipWithError("encoding failed");
            return;
        }
    }
    video.finish();
}

void BM_EncodeUnchangedFrame(benchmark::State& state) {
    encode(state, 0, false);
}
BENCHMARK(BM_EncodeUnchangedFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_EncodeScrolledTerminal(benchmark::State& state) {
    encode(state, 640, false);
}
BENCHMARK(BM_EncodeScrolledTerminal)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_EncodeWhollyNewFrame(benchmark::State& state) {
    encode(state, 0, true);
}
BENCHMARK(BM_EncodeWhollyNewFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
