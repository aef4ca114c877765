/*
 * Maps between image and view coordinates under a uniform fit. The scale is the smaller of the two
 * axis ratios, and the offset centres the scaled image, splitting the spare room equally.
 */
#include "editor/FitTransform.h"

#include <algorithm>

qreal FitTransform::scale() const {
    if (image.width() <= 0 || image.height() <= 0) {
        // An empty image gets scale 1 rather than a division by zero.
        return 1;
    }
    // For a view of 800 × 600 and an image of 1600 × 900, the ratios are 0.5 and 0.667, so the
    // scale is 0.5 and offset() is (0, 75).
    return std::min(view.width() / image.width(), view.height() / image.height());
}

QPointF FitTransform::offset() const {
    const qreal s = scale();
    return QPointF((view.width() - image.width() * s) / 2,
                   (view.height() - image.height() * s) / 2);
}

QPointF FitTransform::toImage(QPointF p) const {
    const qreal s = scale();
    if (s <= 0) {
        return QPointF(0, 0); // a collapsed view shows nothing to point at
    }
    const QPointF o = offset();
    return QPointF((p.x() - o.x()) / s, (p.y() - o.y()) / s);
}

QPointF FitTransform::toView(QPointF q) const {
    const qreal s = scale();
    const QPointF o = offset();
    return QPointF(q.x() * s + o.x(), q.y() * s + o.y());
}

QRectF FitTransform::toViewRect(const QRectF& r) const {
    const qreal s = scale();
    const QPointF o = offset();
    return QRectF(o.x() + s * r.x(), o.y() + s * r.y(), s * r.width(), s * r.height());
}
