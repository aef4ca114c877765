#pragma once

#include <Qt>

class QScreen;
class QWidget;

// Desktop-wide placement of top-level windows that the toolkit does not cover.
namespace WindowDesktops {

// What a window that floats above everything is, for the desktop's compositor and effects.
enum class FloatingRole { notification, pin };

// Window flags for a window that stays above every other window, full-screen ones included, on
// every virtual desktop. Window managers keep managed windows under a focused full-screen window,
// so on X11 such a window is not managed at all; it then takes the keyboard only when asked
// (QWidget::activateWindow). Notifications never take it.
Qt::WindowFlags floatingFlags(FloatingRole role);

// Tells the desktop what kind of window `window` is. Call after the native window exists and
// before it is first shown.
void prepareFloating(QWidget* window, FloatingRole role);

// Shows `window` over the whole of `screen`, above everything (the selection overlay).
void showCovering(QWidget* window, QScreen* screen);

// Keeps `window` on every virtual desktop (sticky). Call before the window is first shown.
void showOnAllDesktops(QWidget* window);

// Whether a compositing manager runs, so that translucent window pixels show what lies beneath.
bool compositorRunning();

// Without a compositor the clear corners of a rounded translucent window show black: cut the
// window to its rounded shape instead. With one, the window keeps its soft antialiased edge.
void clipToRoundedShape(QWidget* window, qreal radius);

} // namespace WindowDesktops
