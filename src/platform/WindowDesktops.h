#pragma once

class QWidget;

// Desktop-wide placement of top-level windows that the toolkit does not cover.
namespace WindowDesktops {

// Keeps `window` on every virtual desktop (sticky). Call before the window is first shown.
void showOnAllDesktops(QWidget* window);

} // namespace WindowDesktops
