#include "platform/ScreenCaptureBackends.h"
#include "platform/Session.h"

namespace ScreenCapture {

Result<std::vector<Display>> displays() {
    return Session::isWayland() ? wayland::displays() : x11::displays();
}

std::optional<QPoint> pointerPixel() {
    // Wayland tells no program where the pointer is outside its own windows.
    return Session::isWayland() ? std::nullopt : x11::pointerPixel();
}

Result<QImage> screenshot(const Display& display, QSize pixelSize, bool withPointer) {
    return Session::isWayland() ? wayland::screenshot(display, pixelSize, withPointer)
                                : x11::screenshot(display, pixelSize, withPointer);
}

} // namespace ScreenCapture
