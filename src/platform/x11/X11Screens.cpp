/*
 * Describes Qt's screens in a coordinate space whose y axis points up from the bottom edge of the
 * primary screen, and converts points and rectangles between that space and Qt's. Each screen gets
 * its XRandR monitor id, or the Wayland display id on Wayland. The main screen is chosen from this
 * program's active window, then the desktop's active window, then the primary screen. Both
 * listings first hand the current screens to the Wayland capture workers.
 */
#include "platform/ScreenCaptureBackends.h"
#include "platform/Screens.h"
#include "platform/Session.h"
#include "platform/wayland/WaylandScreens.h"
#include "platform/x11/RandrMonitors.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

namespace Screens {
namespace {

// Zero when there is no primary screen, so both conversions then only negate y.
qreal primaryBottom() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->geometry().y() + primary->geometry().height() : 0;
}

ScreenInfo describe(const QScreen* screen, const std::vector<RandrMonitor>& monitors) {
    ScreenInfo info;
    // Frames are flipped with the top edge becoming the bottom, so they use the rectangle overload
    // of toGlobal.
    info.frame = toGlobal(QRectF(screen->geometry()));
    info.visibleFrame = toGlobal(QRectF(screen->availableGeometry()));
    if (Session::isWayland() && WaylandScreens::laidOutInPixels()) {
        // Qt counts such a screen's pixels as its points: its windows know better.
        const auto points = [screen](const QRect& r) {
            return toGlobal(
                QRectF(QPointF(r.topLeft()), QSizeF(r.size()) / screen->devicePixelRatio()));
        };
        info.frame = points(screen->geometry());
        info.visibleFrame = points(screen->availableGeometry());
    }
    info.scale = screen->devicePixelRatio();
    info.name = screen->name();
    // Matched by output name; if several monitors share the name, the last one wins.
    for (const RandrMonitor& monitor : monitors) {
        if (monitor.name == screen->name()) {
            info.displayID = monitor.id;
        }
    }
    // On Wayland the RandR match is discarded in favour of the compositor's own id.
    if (Session::isWayland()) {
        info.displayID = WaylandScreens::displayID(screen->name());
    }
    return info;
}

// The screen that holds the centre of the desktop's active window (EWMH _NET_ACTIVE_WINDOW),
// whichever program it belongs to; none when the window manager does not say.
const QScreen* activeWindowScreen(const std::vector<RandrMonitor>& monitors) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return nullptr;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    static const char name[] = "_NET_ACTIVE_WINDOW";
    // With only_if_exists set, a window manager that never created the atom leaves nothing to
    // find.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (atom == nullptr) {
        return nullptr;
    }
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    std::free(atom);
    xcb_window_t active = XCB_WINDOW_NONE;
    // Only the first 32-bit value is asked for; a shorter reply means no active window.
    if (property != nullptr && xcb_get_property_value_length(property) >= 4) {
        active = *static_cast<xcb_window_t*>(xcb_get_property_value(property));
    }
    std::free(property);
    if (active == XCB_WINDOW_NONE) {
        return nullptr;
    }
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, active), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, active, root, 0, 0), nullptr);
    std::optional<QPoint> centre;
    // The origin comes from translating (0,0) to root coordinates, so reparenting frames don't
    // matter; e.g. origin (1920, 100) with an 800×600 window gives centre (2320, 400).
    if (geometry != nullptr && origin != nullptr) {
        centre = QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
    }
    std::free(geometry);
    std::free(origin);
    if (!centre) {
        return nullptr;
    }
    // Monitor rectangles are in root pixels, the same space as the centre.
    for (const RandrMonitor& monitor : monitors) {
        if (monitor.pixels.contains(*centre)) {
            for (const QScreen* screen : QGuiApplication::screens()) {
                if (screen->name() == monitor.name) {
                    return screen;
                }
            }
        }
    }
    return nullptr;
}

} // namespace

// The mapping is y' = bottom − y; with a primary screen at y 0 and 1080 tall, y 100 becomes 980.
QPointF toGlobal(QPointF p) {
    return QPointF(p.x(), primaryBottom() - p.y());
}

QRectF toGlobal(const QRectF& r) {
    // The rectangle's bottom edge becomes its new top, e.g. y 0 height 100 gives y 980 with a
    // 1080-pixel primary.
    return QRectF(r.x(), primaryBottom() - (r.y() + r.height()), r.width(), r.height());
}

// Flipping about the same line is its own inverse, so this is the same formula as toGlobal.
QPointF toQt(QPointF p) {
    return QPointF(p.x(), primaryBottom() - p.y());
}

QRectF toQt(const QRectF& r) {
    return QRectF(r.x(), primaryBottom() - (r.y() + r.height()), r.width(), r.height());
}

// On Wayland the capture workers work from the screens as last seen here, on the main thread.
static void noteForCapture() {
    if (Session::isWayland()) {
        ScreenCapture::wayland::noteScreens();
    }
}

std::vector<ScreenInfo> all() {
    // Runs on the main thread before reading screens so the Wayland workers see the same set.
    noteForCapture();
    const std::vector<RandrMonitor> monitors = randrMonitors(nullptr);
    std::vector<ScreenInfo> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.push_back(describe(screen, monitors));
    }
    return screens;
}

std::optional<ScreenInfo> main() {
    noteForCapture();
    const std::vector<RandrMonitor> monitors = randrMonitors(nullptr);
    const QScreen* screen = nullptr;
    if (const QWidget* active = QApplication::activeWindow()) {
        screen = active->screen();
    }
    if (screen == nullptr) {
        screen = activeWindowScreen(monitors);
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return std::nullopt;
    }
    // Nullopt only when Qt knows no screen at all.
    return describe(screen, monitors);
}

QPointF pointer() {
    // Qt's cursor position, flipped into the y-up space.
    return toGlobal(QPointF(QCursor::pos()));
}

} // namespace Screens
