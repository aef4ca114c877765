#include "editor/ImageSpace.h"

namespace ImageSpace {

void enter(QPainter& painter, qreal imageHeight) {
    painter.translate(0, imageHeight);
    painter.scale(1, -1);
}

QRectF toRaster(const QRectF& imageRect, qreal imageHeight) {
    return QRectF(imageRect.x(), imageHeight - imageRect.y() - imageRect.height(),
                  imageRect.width(), imageRect.height());
}

} // namespace ImageSpace
