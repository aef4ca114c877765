// On a Wayland desktop (inside tests/wayland/with-sway.sh or with-gnome.sh, through
// bench/wayland-overlay): the desktop's Screenshot portal alone, and the area command until every
// screen's selection overlay has painted, the portal's picture included. The difference is
// Pictavo's own share.
#include "OverlayPainted.h"
#include "capture/AreaSelectionController.h"
#include "platform/wayland/PortalScreenshot.h"

#include <QScreen>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>
#include <vector>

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

// The two above, round by round: a desktop's portal drifts by tens of milliseconds between runs,
// so Pictavo's share is the median of each round's difference, not a difference of medians.
void BM_PictavoShareBeyondThePortal(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    AreaSelectionController controller;
    std::vector<double> portal, command, share;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto shot = PortalScreenshot::take();
        const auto t1 = Clock::now();
        if (const auto* failure = std::get_if<ScreenCapture::Failure>(&shot)) {
            state.SkipWithError(failure->description.toStdString().c_str());
            return;
        }
        letThePictureGoStale(state);
        const auto t2 = Clock::now();
        controller.begin([](const SelectionView::Result&) {});
        waitUntilOverlaysPainted(controller);
        const auto t3 = Clock::now();
        state.PauseTiming();
        cancelOverlays(controller);
        state.ResumeTiming();
        letThePictureGoStale(state);
        portal.push_back(ms(t1 - t0));
        command.push_back(ms(t3 - t2));
        share.push_back(ms(t3 - t2) - ms(t1 - t0));
    }
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["portal_ms"] = median(portal);
    state.counters["command_ms"] = median(command);
    state.counters["share_ms"] = median(share);
}
BENCHMARK(BM_PictavoShareBeyondThePortal)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(15);

} // namespace
