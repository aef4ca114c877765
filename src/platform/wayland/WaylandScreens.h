#pragma once

#include <QString>

namespace WaylandScreens {

// Wayland gives outputs names, not numbers: a display's number is made from its name, the same
// for the screens and for the capture.
quint32 displayID(const QString& name);

} // namespace WaylandScreens
