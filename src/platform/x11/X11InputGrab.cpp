// Active grabs on Qt's own connection. Grabs of one client replace each other, so the hand-over
// from the root window to the overlays leaves no moment in which a click could slip through.
// The pointer grab reports events normally to our own windows (owner events) and nothing to the
// grab window, so the overlays keep their per-window events and a press in a gap between
// monitors is swallowed.
#include "platform/InputGrab.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

namespace InputGrab {
namespace {

QPointer<QWidget>& keyHolder() {
    static QPointer<QWidget> holder;
    return holder;
}

xcb_connection_t* connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

void grabPointer(xcb_connection_t* c, xcb_window_t window, bool ownerEvents) {
    std::free(xcb_grab_pointer_reply(c,
                                     xcb_grab_pointer(c, ownerEvents ? 1 : 0, window, 0,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                      XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                     nullptr));
}

} // namespace

void holdAll() {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Events for the root window are reported to us and dropped: Qt has no window of that id.
    const auto keyboard =
        xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    grabPointer(c, root, false);
    std::free(xcb_grab_keyboard_reply(c, keyboard, nullptr));
}

void handTo(QWidget* keyWindow) {
    xcb_connection_t* c = connection();
    if (c == nullptr || keyWindow == nullptr) {
        return;
    }
    keyWindow->grabKeyboard(); // Qt then routes the keys to it, whichever overlay has focus
    keyHolder() = keyWindow;
    grabPointer(c, static_cast<xcb_window_t>(keyWindow->winId()), true);
}

void release() {
    if (QWidget* keys = keyHolder(); keys != nullptr && QWidget::keyboardGrabber() == keys) {
        keys->releaseKeyboard();
    }
    keyHolder() = nullptr;
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return;
    }
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
}

} // namespace InputGrab
