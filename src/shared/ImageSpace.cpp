/*
 * Turns image-space geometry (y up from the lower-left corner) into Qt's y-down painting. enter
 * flips a painter for a whole image, while fromWidget and toRaster flip single points and
 * rectangles. layerPart clips an area to a stretched picture and pairs it with the matching pixel
 * rectangle, which drawPart then paints upright through drawUpright.
 */
#include "shared/ImageSpace.h"

namespace ImageSpace {

void enter(QPainter& painter, qreal imageHeight) {
    // Translating to the bottom edge before flipping makes image y 0 land on painter y
    // imageHeight; for a 100-high image, image y 10 paints at y 90.
    painter.translate(0, imageHeight);
    painter.scale(1, -1);
}

QPointF fromWidget(QPointF widgetPoint, qreal surfaceHeight) {
    return QPointF(widgetPoint.x(), surfaceHeight - widgetPoint.y());
}

QRectF toRaster(const QRectF& imageRect, qreal imageHeight) {
    // The top edge in image space becomes the raster row: a rect at y 10, 20 high, in a 100-high
    // image starts at row 70.
    return QRectF(imageRect.x(), imageHeight - imageRect.y() - imageRect.height(),
                  imageRect.width(), imageRect.height());
}

} // namespace ImageSpace

std::optional<ImageSpace::LayerPart> ImageSpace::layerPart(QSize pictureSize, const QSizeF& extent,
                                                           const QRectF& area) {
    // Clipping to the extent first keeps the source rectangle inside the picture.
    const QRectF visible = area.intersected(QRectF(QPointF(0, 0), extent));
    if (visible.isEmpty() || pictureSize.isEmpty()) {
        return std::nullopt;
    }
    // Extent units to pixels: a picture 200 pixels wide stretched over an extent 100 wide gives sx
    // 2.
    const qreal sx = pictureSize.width() / extent.width();
    const qreal sy = pictureSize.height() / extent.height();
    // Flipped before scaling, because the source rectangle counts rows from the top.
    const QRectF raster = toRaster(visible, extent.height());
    return LayerPart{visible, QRectF(raster.x() * sx, raster.y() * sy, raster.width() * sx,
                                     raster.height() * sy)};
}

void ImageSpace::drawPart(QPainter& painter, const LayerPart& part, const QImage& pixels,
                          QPoint pixelsOrigin) {
    drawUpright(painter, part.visible, [&](QPainter& up) {
        // The source is shifted by pixelsOrigin so that a window of the picture is addressed in
        // its own pixels.
        up.drawImage(QRectF(0, 0, part.visible.width(), part.visible.height()), pixels,
                     part.source.translated(-QPointF(pixelsOrigin)));
    });
}
