// Taking pixels off the X server: a whole-display screenshot into a QImage (with a bare memcpy of
// the same bytes for scale), and opening the selection overlays until they are painted.
#include "OverlayPainted.h"
#include "capture/AreaSelectionController.h"
#include "platform/ScreenCapture.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

// Returns the first display that ScreenCapture::displays() lists. When the listing fails or is
// empty, it returns a default Display instead, and callers detect that case through
// pixelRect.isEmpty().
ScreenCapture::Display firstDisplay() {
    const auto listed = ScreenCapture::displays();
    const auto* displays = std::get_if<std::vector<ScreenCapture::Display>>(&listed);
    return displays != nullptr && !displays->empty() ? displays->front() : ScreenCapture::Display{};
}

void BM_ScreenshotIntoQImage(benchmark::State& state) {
    const ScreenCapture::Display display = firstDisplay();
    if (display.pixelRect.isEmpty()) {
        state.SkipWithError("no X display");
        return;
    }
    // Each iteration captures the whole display at its native pixel size, so the timing covers
    // only the grab and the conversion into a QImage, with no scaling.
    for (auto _ : state) {
        auto shot = ScreenCapture::screenshot(display, display.pixelRect.size());
        benchmark::DoNotOptimize(shot);
    }
    // The label carries the measured resolution, such as "3840x2160", so results from different
    // displays can be told apart.
    state.SetLabel(QStringLiteral("%1x%2")
                       .arg(display.pixelRect.width())
                       .arg(display.pixelRect.height())
                       .toStdString());
}
BENCHMARK(BM_ScreenshotIntoQImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
    const ScreenCapture::Display display = firstDisplay();
    // Four bytes per pixel is what a 32-bit screenshot of the same display holds. For example,
    // 1920x1080 gives 8,294,400 bytes. std::max keeps the buffer at 4 bytes rather than 0 when
    // there is no display.
    const std::size_t bytes =
        std::size_t(std::max(1, display.pixelRect.width() * display.pixelRect.height())) * 4;
    // Both vectors are initialised here, outside the timed loop, so the copy does not also pay for
    // first-touching fresh pages.
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BeginUntilOverlaysArePainted(benchmark::State& state) {
    AreaSelectionController controller;
    // The screen count is reported as a counter so the time can be read against how many screens
    // there are.
    const std::size_t screens = std::size_t(QGuiApplication::screens().size());
    for (auto _ : state) {
        bool ended = false;
        controller.begin([&](const SelectionView::Result&) { ended = true; });
        // Painted: every overlay is exposed and has processed its paint events.
        waitUntilOverlaysPainted(controller);
        // Cancelling the overlays is kept out of the timing, and it has to happen before the next
        // begin() on the same controller.
        state.PauseTiming();
        cancelOverlays(controller);
        benchmark::DoNotOptimize(ended);
        state.ResumeTiming();
    }
    state.counters["screens"] = double(screens);
}
// A fixed count of 15 iterations bounds how many times the overlays are opened and closed.
BENCHMARK(BM_BeginUntilOverlaysArePainted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(15);

} // namespace
