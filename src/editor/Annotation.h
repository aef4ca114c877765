#pragma once

#include "editor/Tool.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QImage;
class QPainter;

class PixelCells;

// The pixellated copy of the edited image laid over image space, stretched over (0, 0, extent):
// either its cells, expanded where a mark reveals them (export), or a picture made from them
// ahead of time (the screen's copy at the view's size). Neither, or an empty one, means the copy
// could not be made.
struct ImageLayer {
    const QImage* image = nullptr;
    const PixelCells* cells = nullptr;
    QSizeF extent;
};

// One mark on the edited image. Geometry is in image space: one unit per image pixel, origin at
// the lower-left corner, y up. The canvas shares instances between its list, the mark being
// moved and the mark being typed, and tells them apart by identity, hence a reference type.
class Annotation {
public:
    Annotation(Tool type, QColor color, qreal lineWidth);

    const Tool type;
    QColor color;
    qreal lineWidth;
    QPointF start;
    QPointF end;
    std::vector<QPointF> points;
    QString text;
    qreal fontSize = 40;
    qint64 stepNumber = 1;

    // A distinct annotation with equal fields; undo snapshots are made of these.
    std::shared_ptr<Annotation> copy() const;

    // The area the mark occupies, for hit testing, outlines and the minimum-size rule.
    QRectF boundingRect() const;

    void translate(QPointF by);

    // Draws the mark with `painter` already set up for image space (see ImageSpace). The
    // pixellated copy of the edited image, if given, is what a blur mark reveals.
    void draw(QPainter& painter, const ImageLayer* blurredImage) const;

    // Radius of a step badge and half-side of a check mark; drawing and hit testing share them.
    qreal stepRadius() const;
    qreal checkSize() const;

private:
    // Measuring text is the one costly part of hit testing; the last answer is kept for as long
    // as the words and the size stay the same.
    QSizeF measuredText() const;
    mutable QString measuredFor_;
    mutable qreal measuredAtSize_ = -1;
    mutable QSizeF measured_;
};

using AnnotationRef = std::shared_ptr<Annotation>;
using AnnotationList = std::vector<AnnotationRef>;

// The rectangle spanned by two opposite corners, whichever way they were dragged.
QRectF normalizedRect(QPointF a, QPointF b);

// `r` grown by `g` on every side.
QRectF grownRect(const QRectF& r, qreal g);
