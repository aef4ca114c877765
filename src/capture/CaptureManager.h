#pragma once

#include "platform/ScreenCapture.h"
#include "platform/Screens.h"

#include <QImage>
#include <QRect>
#include <functional>
#include <optional>
#include <variant>

// Whole displays and desktop rectangles as images at the display's full pixel resolution.
namespace CaptureManager {

enum class CaptureError { noDisplay = 0, noContent = 1 };

// The generic description shown to the user for our own errors.
QString describe(CaptureError error);

// An image, or the description of what went wrong.
using ImageResult = std::variant<QImage, QString>;
using Completion = std::function<void(ImageResult)>;

// The first screen (in `screens`' order) whose frame holds `p`: left and top edges inside,
// right and bottom edges outside (y up). Else `main`.
std::optional<ScreenInfo> screenContaining(QPointF p, const std::vector<ScreenInfo>& screens,
                                           const std::optional<ScreenInfo>& main);
std::optional<ScreenInfo> screenUnderMouse();

// A global rectangle (points, y up) as a pixel rectangle of its screen's image (rows from the
// top), each value rounded to the nearest pixel, halves away from zero.
QRect pixelRect(const QRectF& globalRect, const QRectF& frame, qreal scale);

// The display with `displayID`, else the first one, else noDisplay.
std::variant<ScreenCapture::Display, CaptureError>
displayFor(quint32 displayID, const std::vector<ScreenCapture::Display>& displays);

// Both run on a pool worker and call `done` on the main thread.
void captureFullDisplay(const ScreenInfo& screen, Completion done);
void capture(const QRectF& globalRect, const ScreenInfo& screen, Completion done);

// `globalRect` cut from a screenshot of `screen` (the overlay's frozen one, say): its on-screen
// part, or the whole image when none of it is on the screen.
QImage cut(const QImage& screenshot, const QRectF& globalRect, const ScreenInfo& screen);

// The synchronous cores of the two, for any thread but the main one.
ImageResult captureFullDisplayNow(const ScreenInfo& screen);
ImageResult captureNow(const QRectF& globalRect, const ScreenInfo& screen);

} // namespace CaptureManager
