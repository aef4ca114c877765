// EWMH and ICCCM: a window whose _NET_WM_DESKTOP is 0xFFFFFFFF is shown on all desktops; setting it
// before the window is mapped is what window managers honour. A compositing manager owns the
// _NET_WM_CM_Sn selection of the screen it composites.
#include "platform/Session.h"
#include "platform/WindowDesktops.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace {

// Qt's own connection; none outside an X11 session (Wayland, the offscreen platform).
xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

} // namespace

namespace WindowDesktops {

Qt::WindowFlags floatingFlags(FloatingRole role) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::X11BypassWindowManagerHint;
    if (role == FloatingRole::notification) {
        flags |= Qt::WindowDoesNotAcceptFocus;
    }
    return flags;
}

void prepareFloating(QWidget* window, FloatingRole role) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || window == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t type = atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t value =
        atom(connection, role == FloatingRole::notification ? "_NET_WM_WINDOW_TYPE_NOTIFICATION"
                                                            : "_NET_WM_WINDOW_TYPE_UTILITY");
    if (type != XCB_ATOM_NONE && value != XCB_ATOM_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1,
                            &value);
        xcb_flush(connection);
    }
}

void showCovering(QWidget* window, QScreen* screen) {
    if (Session::isWayland()) {
        // Wayland places windows itself: a full-screen window on the output is what covers it.
        window->setScreen(screen);
        window->showFullScreen();
        return;
    }
    window->show(); // unmanaged, at the screen's geometry
}

void showOnAllDesktops(QWidget* window) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || window == nullptr) {
        return; // not an X11 session: nothing to set
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    if (desktop != XCB_ATOM_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32,
                            1, &allDesktops);
    }
    if (state != XCB_ATOM_NONE && sticky != XCB_ATOM_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                            &sticky);
    }
    xcb_flush(connection);
}

bool compositorRunning() {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr) {
        return true; // not X11: the session's compositor draws every window
    }
    // The X screen is the number after the display's full stop, as in ":0.1".
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const int screen = dot > display.indexOf(':') ? display.mid(dot + 1).toInt() : 0;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const xcb_atom_t selection = atom(connection, name.c_str());
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

void clipToRoundedShape(QWidget* window, qreal radius) {
    if (window == nullptr || compositorRunning()) {
        if (window != nullptr) {
            window->clearMask();
        }
        return;
    }
    QBitmap shape(window->size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(window->size())), radius, radius);
    painter.end();
    window->setMask(shape);
}

} // namespace WindowDesktops
