// The tray's fast path: a real key press (XTest, through the X server) of the area hot key until
// the selection overlay has painted, as a person pressing Ctrl+Shift+2 waits for it.
#include "app/HotKey.h"
#include "capture/AreaSelectionController.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {

// Presses and releases Ctrl+Shift+2 through XTest on a connection of its own, as xdotool does.
class KeyPresser {
public:
    KeyPresser() : connection_(xcb_connect(nullptr, nullptr)) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        for (xcb_keysym_t keysym : {0xffe3u /* Control_L */, 0xffe1u /* Shift_L */, 0x32u}) {
            xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
            keys_.push_back(codes != nullptr ? codes[0] : 0);
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);
    }
    ~KeyPresser() { xcb_disconnect(connection_); }

    void press() {
        for (xcb_keycode_t key : keys_) {
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                                0);
        }
        for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) {
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                                0);
        }
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_;
    std::vector<xcb_keycode_t> keys_;
};

void BM_HotKeyUntilOverlayPainted(benchmark::State& state) {
    AreaSelectionController controller;
    HotKey area(19, HotKey::shift | HotKey::command,
                [&] { controller.begin([](const SelectionView::Result&) {}); });
    if (!area.isRegistered()) {
        state.SkipWithError("Ctrl+Shift+2 is held by another program");
        return;
    }
    KeyPresser keys;
    const std::size_t screens = std::size_t(QGuiApplication::screens().size());
    for (auto _ : state) {
        keys.press();
        for (;;) {
            QApplication::processEvents(QEventLoop::AllEvents, 2);
            const auto& windows = controller.windows();
            if (windows.size() == screens &&
                std::all_of(windows.begin(), windows.end(), [](const QPointer<SelectionView>& v) {
                    return v && v->windowHandle() != nullptr && v->windowHandle()->isExposed();
                })) {
                break;
            }
        }
        QApplication::processEvents(); // the first paint
        state.PauseTiming();
        controller.windows().front()->cancel();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const QSize size = QGuiApplication::primaryScreen()->geometry().size() *
                       QGuiApplication::primaryScreen()->devicePixelRatio();
    state.SetLabel(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
}
BENCHMARK(BM_HotKeyUntilOverlayPainted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(15);

} // namespace
