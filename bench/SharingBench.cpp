// Sending a 4K capture on: Save (render, encode, write), Copy (until the clipboard owns it), the
// multipart body of a 20 MB file (peak memory), and a burst of toasts (longest UI stall).
#include "SyntheticScreenshot.h"
#include "toasts/ToastCenter.h"
#include "editor/CanvasDocument.h"
#include "platform/Clipboard.h"
#include "platform/PngEncoder.h"
#include "sharing/MultipartBody.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fstream>
#include <malloc.h>
#include <string>

namespace {

// Builds one annotated 4K document on first use and hands the same one to every benchmark. It is
// the 3840 × 2160 synthetic screenshot with 30 annotations, every third of them (i = 0, 3, …, 27)
// a blur, which gives 10 blurs and 20 arrows.
CanvasDocument& annotated4k() {
    static CanvasDocument document = [] {
        CanvasDocument d(syntheticScreenshot(3840, 2160));
        for (int i = 0; i < 30; ++i) {
            auto a =
                std::make_shared<Annotation>(i % 3 == 0 ? Tool::blur : Tool::arrow, Qt::red, 6);
            // Each annotation starts 110 right and 50 down of the previous one. The last, i = 29,
            // runs from (3290, 1650) to (3590, 1800), which is still inside the 3840 × 2160
            // picture.
            a->start = QPointF(100 + i * 110, 200 + i * 50);
            a->end = a->start + QPointF(300, 150);
            d.annotations.push_back(a);
        }
        // Called once inside the static initializer, so whatever it computes is done before any
        // timed loop starts.
        d.blurredImage();
        return d;
    }();
    return document;
}

void BM_Save4K(benchmark::State& state) {
    QTemporaryDir dir;
    for (auto _ : state) {
        // Each iteration renders afresh, so the figure covers render, encode and write, not the
        // write alone.
        const std::optional<QImage> image = annotated4k().renderRep();
        benchmark::DoNotOptimize(PngEncoder::write(*image, dir.filePath("Screenshot.png")));
    }
}
BENCHMARK(BM_Save4K)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Copy4KUntilTheClipboardOwnsIt(benchmark::State& state) {
    for (auto _ : state) {
        const std::optional<QImage> image = annotated4k().renderRep();
        // The iteration ends when ownsClipboard answers, so the time runs up to the point where
        // this process holds the clipboard.
        Clipboard::setImage(*image);
        benchmark::DoNotOptimize(QGuiApplication::clipboard()->ownsClipboard());
    }
}
BENCHMARK(BM_Copy4KUntilTheClipboardOwnsIt)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads the resident set size in kB from the VmRSS line of /proc/self/status. std::stol skips the
// blanks after "VmRSS:" and stops at " kB". Returns -1 when no such line is found.
long residentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

void BM_MultipartBody20MB(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.png");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Writes 20 MiB of random bytes, one 1 MiB chunk at a time. fillRange takes a count of
        // 32-bit words, here 262144. The file closes at the end of the block, before any build.
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < 20; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()),
                                                  chunk.size() / 4);
            file.write(chunk);
        }
    }
    // Large blocks straight from the kernel and back on free, so resident memory shows each one.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    double extraMb = 0;
    for (auto _ : state) {
        const long before = residentKb();
        const auto body =
            MultipartBody::build(MultipartBody::newBoundary(), path, QString("Screenshots"));
        benchmark::DoNotOptimize(body->size());
        // Only the last of the five iterations is kept in extraMb, and both readings are taken
        // while that iteration's body is still alive.
        extraMb = (residentKb() - before) / 1024.0; // with the body alive: all it added
    }
    state.counters["resident_extra_MB"] = extraMb; // 20 means one copy of the file
}
BENCHMARK(BM_MultipartBody20MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ToastBurst100(benchmark::State& state) {
    ToastCenter::shared().setTimeScale(0.05);
    double longestStallMs = 0;
    std::size_t mostCards = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 100; ++i) {
            ToastCenter::shared().show(ToastKind::info, QString("burst %1").arg(i));
            // The card count is sampled after each show, and the largest value seen is kept.
            mostCards = std::max(mostCards, ToastCenter::shared().panels().size());
        }
        // The burst itself counts as one stall: 100 show calls run with no turn of the event loop
        // between them.
        longestStallMs = std::max(longestStallMs, clock.nsecsElapsed() / 1e6);
        // Then let the event loop run; every turn is timed.
        QElapsedTimer turn;
        // Loops until every card is gone. processEvents takes no new events after 5 ms, so a turn
        // much longer than that points at one slow event.
        while (!ToastCenter::shared().panels().empty()) {
            turn.start();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            longestStallMs = std::max(longestStallMs, turn.nsecsElapsed() / 1e6);
        }
    }
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["most_cards"] = double(mostCards);
}
BENCHMARK(BM_ToastBurst100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
