/*
 * Implements the geometry of one mark: rectangle helpers, deep copies for undo snapshots, per-tool
 * bounding rectangles in image space, translation and a cached text measurement. boundingRect
 * picks its extent by tool: lines and arrows grow by twice the line width, shapes and blur by one
 * width, strokes from the extent of their points, text from measuredText, step badges and check
 * marks from their own sizes.
 */
#include "editor/Annotation.h"

#include "editor/TextRun.h"

#include <algorithm>
#include <cmath>

QRectF normalizedRect(QPointF a, QPointF b) {
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                  std::abs(b.y() - a.y()));
}

QRectF grownRect(const QRectF& r, qreal g) {
    return QRectF(r.x() - g, r.y() - g, r.width() + 2 * g, r.height() + 2 * g);
}

Annotation::Annotation(Tool type, QColor color, qreal lineWidth)
    : type(type), color(color), lineWidth(lineWidth) {}

std::shared_ptr<Annotation> Annotation::copy() const {
    // The measurement cache is not copied; the twin measures again on first use.
    auto twin = std::make_shared<Annotation>(type, color, lineWidth);
    twin->start = start;
    twin->end = end;
    twin->points = points;
    twin->text = text;
    twin->fontSize = fontSize;
    twin->stepNumber = stepNumber;
    return twin;
}

qreal Annotation::stepRadius() const {
    // The radius grows with the line width but never drops below 22: width 3 gives max(18, 22) =
    // 22, width 5 gives 30.
    return std::max(6 * lineWidth, 22.0);
}

qreal Annotation::checkSize() const {
    return std::max(3 * lineWidth, 16.0);
}

QRectF Annotation::boundingRect() const {
    switch (type) {
    case Tool::select:
    case Tool::crop:
        // These tools leave no mark of their own, so their rectangle is empty at the origin.
        return QRectF(0, 0, 0, 0);
    case Tool::arrow:
    case Tool::line:
        return grownRect(normalizedRect(start, end), 2 * lineWidth);
    case Tool::rectangle:
    case Tool::ellipse:
    case Tool::blur:
        return grownRect(normalizedRect(start, end), lineWidth);
    case Tool::pen:
    case Tool::highlighter: {
        if (points.empty()) {
            return QRectF(0, 0, 0, 0);
        }
        // QRectF::united ignores empty rectangles, so the extent is gathered by hand.
        qreal minX = points.front().x(), maxX = minX, minY = points.front().y(), maxY = minY;
        for (const QPointF& p : points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        return grownRect(QRectF(minX, minY, maxX - minX, maxY - minY), lineWidth);
    }
    case Tool::text:
        return QRectF(start, measuredText());
    case Tool::step: {
        const qreal r = stepRadius();
        return QRectF(start.x() - r, start.y() - r, 2 * r, 2 * r);
    }
    case Tool::check: {
        const qreal s = checkSize();
        return QRectF(start.x() - s, start.y() - s, 2 * s, 2 * s);
    }
    }
    // Reached only when type holds a value outside the listed tools.
    return QRectF(0, 0, 0, 0);
}

QSizeF Annotation::measuredText() const {
    // measuredAtSize_ starts at -1, so the first call always measures; after that, a change to
    // either the text or the font size measures again.
    if (measuredAtSize_ != fontSize || measuredFor_ != text) {
        measured_ = TextRun::size(text, TextRun::markFont(fontSize));
        measuredFor_ = text;
        measuredAtSize_ = fontSize;
    }
    return measured_;
}

void Annotation::translate(QPointF by) {
    start += by;
    end += by;
    for (QPointF& p : points) {
        p += by;
    }
}
