#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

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

// Draws the part of `image` that lies under `area` when the whole image is stretched over
// (0, 0, extent) of image space. Same pixels as clipping to `area` and drawing it all, without
// scaling what lies outside.
void drawLayerPart(QPainter& painter, const QImage& image, const QSizeF& extent,
                   const QRectF& area);

} // namespace ImageSpace
