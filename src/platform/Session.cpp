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
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("DISPLAY"));
}

} // namespace Session
