#pragma once

#include <QString>

namespace WaylandScreens {

// Wayland gives outputs names, not numbers: a display's number is made from its name, the same
// for the screens and for the capture.
quint32 displayID(const QString& name);

// GNOME lays its screens out in pixels unless fractional scaling is on: a screen at scale 2 then
// spans as many of Qt's units as it has pixels, though a window on it covers only half as many.
// As the last capture learnt it from the desktop; false elsewhere and until then.
bool laidOutInPixels();

// Asks the desktop and waits for the answer: for the capture workers.
bool askLaidOutInPixels();

} // namespace WaylandScreens
