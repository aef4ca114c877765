#pragma once

#include "platform/ScreenCapture.h"

#include <QImage>

// The whole desktop as one picture, from the desktop's Screenshot portal (org.freedesktop.portal,
// non-interactive). Blocks its thread until the portal answers: call it from a worker only.
namespace PortalScreenshot {

ScreenCapture::Result<QImage> take();

} // namespace PortalScreenshot
