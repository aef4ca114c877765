#include "platform/Session.h"

#include <QGuiApplication>

namespace Session {

bool isWayland() {
    if (qGuiApp != nullptr) {
        // Fixed once the application object exists.
        static const bool wayland =
            QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
        return wayland;
    }
    // A program without an application object (a command-line tool) can only go by what it
    // can reach: X when there is a DISPLAY.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace Session
