#pragma once

#include "platform/ScreenCapture.h"

// The window systems behind ScreenCapture; platform/ScreenCapture.cpp picks one per session.
namespace ScreenCapture {

namespace x11 {
Result<std::vector<Display>> displays();
std::optional<QPoint> pointerPixel();
Result<QImage> screenshot(const Display& display, QSize pixelSize, bool withPointer);
} // namespace x11

namespace wayland {
Result<std::vector<Display>> displays();
Result<QImage> screenshot(const Display& display, QSize pixelSize, bool withPointer);
// The screens as the toolkit shows them, taken on the main thread for the capture workers.
void noteScreens();
} // namespace wayland

} // namespace ScreenCapture
