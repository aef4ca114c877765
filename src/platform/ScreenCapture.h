#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

// Still screenshots of whole displays, straight from the display server.
namespace ScreenCapture {

struct Display {
    quint32 displayID = 0;
    QSize sizeInPoints;
    QRect pixelRect; // where the display lies on the server's screen, in pixels
};

// A failure carries a clear English description of what went wrong.
struct Failure {
    QString description;
    bool cancelled = false; // ended on request before anything went wrong
};

template <typename T> using Result = std::variant<T, Failure>;

// The displays the server shows, in its order. Any thread.
Result<std::vector<Display>> displays();

// Where the pointer is on the server's screen, in pixels; nothing when the server cannot say.
std::optional<QPoint> pointerPixel();

// The whole display at `pixelSize` (scaled when it differs from the display's own pixels), with
// the pointer drawn in only when asked. Any thread; runs on the caller's.
Result<QImage> screenshot(const Display& display, QSize pixelSize, bool withPointer = false);

} // namespace ScreenCapture
