#include "capture/CaptureManager.h"

#include "platform/Dispatch.h"

#include <cmath>

namespace CaptureManager {

QString describe(CaptureError error) {
    return QStringLiteral(
               "The operation couldn\u2019t be completed. (CaptureManager.CaptureError error %1.)")
        .arg(static_cast<int>(error));
}

std::optional<ScreenInfo> screenContaining(QPointF p, const std::vector<ScreenInfo>& screens,
                                           const std::optional<ScreenInfo>& main) {
    for (const ScreenInfo& screen : screens) {
        const QRectF& f = screen.frame;
        const qreal minX = f.x(), maxX = f.x() + f.width(), minY = f.y(), maxY = f.y() + f.height();
        if (p.x() >= minX && p.x() < maxX && p.y() > minY && p.y() <= maxY) {
            return screen;
        }
    }
    return main;
}

std::optional<ScreenInfo> screenUnderMouse() {
    return screenContaining(Screens::pointer(), Screens::all(), Screens::main());
}

QRect pixelRect(const QRectF& r, const QRectF& frame, qreal s) {
    const qreal localX = r.x() - frame.x();
    const qreal localY = r.y() - frame.y();
    const auto nearest = [](qreal v) { return int(std::round(v)); };
    return QRect(nearest(s * localX), nearest(s * (frame.height() - (localY + r.height()))),
                 nearest(s * r.width()), nearest(s * r.height()));
}

std::variant<ScreenCapture::Display, CaptureError>
displayFor(quint32 displayID, const std::vector<ScreenCapture::Display>& displays) {
    for (const ScreenCapture::Display& display : displays) {
        if (display.displayID == displayID) {
            return display;
        }
    }
    if (displays.empty()) {
        return CaptureError::noDisplay;
    }
    return displays.front(); // an id just unplugged: the first display rather than nothing
}

ImageResult captureFullDisplayNow(const ScreenInfo& screen) {
    const auto listed = ScreenCapture::displays();
    if (const auto* failure = std::get_if<ScreenCapture::Failure>(&listed)) {
        return failure->description;
    }
    const auto chosen =
        displayFor(screen.displayID, std::get<std::vector<ScreenCapture::Display>>(listed));
    if (const auto* error = std::get_if<CaptureError>(&chosen)) {
        return describe(*error);
    }
    const auto& display = std::get<ScreenCapture::Display>(chosen);
    // The monitor's own pixels as the window system counts them, never scaled: points times a
    // fractional scale fall short of them (Qt rounds a screen's size to whole points), and a
    // fallback display has a size of its own. The pointer is never included.
    auto shot = ScreenCapture::screenshot(display, display.pixelRect.size());
    if (const auto* failure = std::get_if<ScreenCapture::Failure>(&shot)) {
        return failure->description;
    }
    return std::get<QImage>(std::move(shot));
}

ImageResult captureNow(const QRectF& globalRect, const ScreenInfo& screen) {
    ImageResult full = captureFullDisplayNow(screen);
    const QImage* image = std::get_if<QImage>(&full);
    if (image == nullptr) {
        return full;
    }
    return cut(*image, globalRect, screen);
}

QImage cut(const QImage& screenshot, const QRectF& globalRect, const ScreenInfo& screen) {
    const QRect wanted = pixelRect(globalRect, screen.frame, screen.scale);
    const QRect inside = wanted.intersected(screenshot.rect());
    if (inside.isEmpty()) {
        return screenshot; // nothing of it on the display: the whole display instead
    }
    QImage part = screenshot.copy(inside);
    part.setDevicePixelRatio(1); // one point per pixel from here on
    return part;
}

namespace {

void inBackground(std::function<ImageResult()> work, Completion done) {
    Dispatch::background([work = std::move(work), done = std::move(done)] {
        // Runs on a pool worker; the result goes back to the main thread.
        ImageResult result = work();
        Dispatch::toMain([result = std::move(result), done] { done(result); });
    });
}

} // namespace

void captureFullDisplay(const ScreenInfo& screen, Completion done) {
    inBackground([screen] { return captureFullDisplayNow(screen); }, std::move(done));
}

void capture(const QRectF& globalRect, const ScreenInfo& screen, Completion done) {
    inBackground([globalRect, screen] { return captureNow(globalRect, screen); }, std::move(done));
}

} // namespace CaptureManager
