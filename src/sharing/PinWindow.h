#pragma once

#include <QImage>
#include <QPoint>
#include <QSizeF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

// A borderless window that keeps an image floating above other windows on every desktop. Drag
// it anywhere, zoom with the wheel, close with Ctrl+W or Escape.
class PinWindow : public QWidget {
public:
    // Opens a pin, in front and focused, at `at` (top-left, screen coordinates) or at the default
    // place: 24 points inside the top-right corner of the main screen's usable area.
    static PinWindow* show(const QImage& image, std::optional<QPoint> at = std::nullopt);
    static const std::vector<std::unique_ptr<PinWindow>>& openPins();
    // Closes every pin; at quit, so that no window outlives the application object.
    static void closeAll();

    // The size at zoom 1: the image's own size when both sides fit 520 points, else scaled
    // down so the longer side is 520.
    static QSizeF baseSizeFor(QSizeF imageSize);
    // Top-left corner of the default placement within a screen's usable area (y down).
    static QPointF defaultTopLeft(QSizeF baseSize, std::optional<QRectF> availableArea);

    qreal currentScale() const { return currentScale_; }
    QSizeF baseSize() const { return baseSize_; }

    // Wheel zoom: `delta` in the same units as a touchpad's pixel scroll.
    void zoomBy(qreal delta);

    explicit PinWindow(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void closePin();

    QImage image_;
    QSizeF baseSize_;
    qreal currentScale_ = 1.0;
    QPoint dragOffset_;
};
