#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <optional>

// Image space has its origin at the lower-left corner and y growing upwards; Qt paints with y
// growing downwards. This is the one place that turns one into the other.
namespace ImageSpace {

// Makes `painter` take image-space coordinates for an image `imageHeight` pixels high whose top
// edge lies at the painter's current origin.
void enter(QPainter& painter, qreal imageHeight);

// A point of a y-down surface `surfaceHeight` high (a widget) in the same surface's y-up space.
QPointF fromWidget(QPointF widgetPoint, qreal surfaceHeight);

// The same rectangle measured from the top-left corner, as raster rows count.
QRectF toRaster(const QRectF& imageRect, qreal imageHeight);

// Calls draw(painter) in a local y-down frame whose (0, 0) is the top-left corner of `imageRect`
// and whose unit is still one image pixel, so images and text come out upright.
template <typename Draw> void drawUpright(QPainter& painter, const QRectF& imageRect, Draw&& draw) {
    painter.save();
    painter.translate(imageRect.left(), imageRect.top() + imageRect.height());
    painter.scale(1, -1);
    draw(painter);
    painter.restore();
}

// The part of `area` (image space) on a picture of `pictureSize` pixels stretched over
// (0, 0, extent), and the matching rectangle of the picture's pixels (rows from the top).
struct LayerPart {
    QRectF visible;
    QRectF source;
};
std::optional<LayerPart> layerPart(QSize pictureSize, const QSizeF& extent, const QRectF& area);

// Draws `part` of a picture: `pixels` holds the picture's pixels from `pixelsOrigin` on (the
// whole picture, or only a window of it). Same pixels as clipping to the area and drawing the
// whole picture, without scaling what lies outside.
void drawPart(QPainter& painter, const LayerPart& part, const QImage& pixels,
              QPoint pixelsOrigin = QPoint(0, 0));

} // namespace ImageSpace
