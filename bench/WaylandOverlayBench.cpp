// On a Wayland desktop (inside tests/wayland/with-sway.sh or with-gnome.sh, through
// bench/wayland-overlay): the desktop's Screenshot portal alone, and the area command until every
// screen's selection overlay has painted, the portal's picture included. The difference is
// Pictavo's own share.
#include "OverlayPainted.h"
#include "capture/AreaSelectionController.h"
#include "platform/wayland/PortalScreenshot.h"

#include <QScreen>
#include <benchmark/benchmark.h>
#include <thread>

namespace {

// A desktop with several screens may hand the same picture to captures 250 ms apart; every
// round here waits that out, so each one asks the portal.
void letThePictureGoStale(benchmark::State& state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    state.ResumeTiming();
}

void BM_PortalScreenshotAlone(benchmark::State& state) {
    for (auto _ : state) {
        const auto shot = PortalScreenshot::take();
        if (const auto* failure = std::get_if<ScreenCapture::Failure>(&shot)) {
            state.SkipWithError(failure->description.toStdString().c_str());
            return;
        }
        letThePictureGoStale(state);
    }
}
BENCHMARK(BM_PortalScreenshotAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

void BM_AreaCommandUntilOverlayPainted(benchmark::State& state) {
    AreaSelectionController controller;
    for (auto _ : state) {
        controller.begin([](const SelectionView::Result&) {});
        waitUntilOverlaysPainted(controller);
        state.PauseTiming();
        cancelOverlays(controller);
        state.ResumeTiming();
        letThePictureGoStale(state);
    }
    state.SetLabel(
        QStringLiteral("%1 screen(s)").arg(QGuiApplication::screens().size()).toStdString());
}
BENCHMARK(BM_AreaCommandUntilOverlayPainted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(9);

} // namespace
