/*
 * Converts between y-up image space and Qt's y-down raster by flipping against a height. enter
 * applies the same flip to a painter, and drawLayerPart draws the visible part of a layer image.
 */
#include "editor/ImageSpace.h"

namespace ImageSpace {

void enter(QPainter& painter, qreal imageHeight) {
    // Translating before scaling puts image y 0 on the bottom edge.
    painter.translate(0, imageHeight);
    painter.scale(1, -1);
}

QPointF fromWidget(QPointF widgetPoint, qreal surfaceHeight) {
    return QPointF(widgetPoint.x(), surfaceHeight - widgetPoint.y());
}

QRectF toRaster(const QRectF& imageRect, qreal imageHeight) {
    // With a height of 100, a rectangle at y 10 and 20 high becomes raster y 70.
    return QRectF(imageRect.x(), imageHeight - imageRect.y() - imageRect.height(),
                  imageRect.width(), imageRect.height());
}

} // namespace ImageSpace

void ImageSpace::drawLayerPart(QPainter& painter, const QImage& image, const QSizeF& extent,
                               const QRectF& area) {
    // The area is clipped to the extent; nothing is drawn if that leaves it empty or the image is
    // null.
    const QRectF visible = area.intersected(QRectF(QPointF(0, 0), extent));
    if (visible.isEmpty() || image.isNull()) {
        return;
    }
    // These factors turn extent units into the image's own pixels, so a layer image twice the
    // extent is sampled at its full resolution.
    const qreal sx = image.width() / extent.width(), sy = image.height() / extent.height();
    const QRectF raster = toRaster(visible, extent.height());
    const QRectF source(raster.x() * sx, raster.y() * sy, raster.width() * sx,
                        raster.height() * sy);
    drawUpright(painter, visible, [&](QPainter& up) {
        up.drawImage(QRectF(0, 0, visible.width(), visible.height()), image, source);
    });
}
