#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// How the canvas fits the image into its view: uniform scale, centred, equal margins on the
// looser axis. View space here is y-up like image space; the widget flips it (ImageSpace).
struct FitTransform {
    QSizeF view;
    QSizeF image;

    qreal scale() const;
    QPointF offset() const;

    QPointF toImage(QPointF viewPoint) const;
    QPointF toView(QPointF imagePoint) const;
    // Keeps the rectangle's own origin and size, negative sizes included.
    QRectF toViewRect(const QRectF& imageRect) const;
};
