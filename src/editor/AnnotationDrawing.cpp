// How each kind of mark is painted. Everything here draws in image space (y up).
#include "editor/Annotation.h"
#include "shared/ImageSpace.h"
#include "editor/Pixellate.h"
#include "editor/TextRun.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr qreal kHighlighterAlpha = 0.35;
constexpr qreal kArrowHeadHalfAngle = std::numbers::pi / 7;

QPen strokePen(const QColor& color, qreal width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    QPen pen(color, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10); // the common default miter limit of 2-D drawing libraries
    return pen;
}

void stroke(QPainter& p, const QColor& color, qreal width, Qt::PenCapStyle cap = Qt::FlatCap,
            Qt::PenJoinStyle join = Qt::MiterJoin) {
    p.setPen(strokePen(color, width, cap, join));
    p.setBrush(Qt::NoBrush);
}

void fill(QPainter& p, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
}

void drawArrow(QPainter& p, const Annotation& a) {
    const qreal h = std::max(4 * a.lineWidth, 14.0);
    const qreal theta = std::atan2(a.end.y() - a.start.y(), a.end.x() - a.start.x());
    // The shaft stops where the head begins: its round cap, hidden inside the head, would
    // otherwise stick out past the tip.
    const qreal length = std::hypot(a.end.x() - a.start.x(), a.end.y() - a.start.y());
    const qreal shaft = length - h * std::cos(kArrowHeadHalfAngle);
    if (shaft > 0) {
        stroke(p, a.color, a.lineWidth, Qt::RoundCap);
        p.drawLine(a.start, a.start + QPointF(std::cos(theta), std::sin(theta)) * shaft);
    }
    const QPointF p1(a.end.x() - h * std::cos(theta - kArrowHeadHalfAngle),
                     a.end.y() - h * std::sin(theta - kArrowHeadHalfAngle));
    const QPointF p2(a.end.x() - h * std::cos(theta + kArrowHeadHalfAngle),
                     a.end.y() - h * std::sin(theta + kArrowHeadHalfAngle));
    fill(p, a.color);
    const QPointF head[3] = {a.end, p1, p2};
    p.drawPolygon(head, 3);
}

void drawFreehand(QPainter& p, const Annotation& a, const QColor& color, Qt::PenCapStyle cap,
                  qreal widthMultiplier) {
    if (a.points.size() < 2) {
        return;
    }
    stroke(p, color, widthMultiplier * a.lineWidth, cap, Qt::RoundJoin);
    p.drawPolyline(a.points.data(), static_cast<int>(a.points.size()));
}

void drawHighlighter(QPainter& p, const Annotation& a) {
    QColor translucent = a.color;
    translucent.setAlphaF(kHighlighterAlpha);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    drawFreehand(p, a, translucent, Qt::FlatCap, 3);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Draws the pixellated copy inside r; false when there is no copy to draw.
bool drawPixellated(QPainter& p, const ImageLayer& layer, const QRectF& r) {
    if (layer.cells != nullptr && !layer.cells->isNull()) {
        const auto part = ImageSpace::layerPart(layer.cells->sourceSize(), layer.extent, r);
        if (!part) {
            return true; // nothing of the image under the mark
        }
        // Only the cells under the mark are expanded, one pixel beyond so that edge pixels
        // sample what a full copy would hold.
        const QRect window = part->source.toAlignedRect()
                                 .adjusted(-1, -1, 1, 1)
                                 .intersected(QRect(QPoint(0, 0), layer.cells->sourceSize()));
        const QImage pixels = layer.cells->expanded(window);
        if (pixels.isNull()) {
            return false;
        }
        ImageSpace::drawPart(p, *part, pixels, window.topLeft());
        return true;
    }
    if (layer.image != nullptr && !layer.image->isNull()) {
        if (const auto part = ImageSpace::layerPart(layer.image->size(), layer.extent, r)) {
            ImageSpace::drawPart(p, *part, *layer.image);
        }
        return true;
    }
    return false;
}

void drawBlur(QPainter& p, const Annotation& a, const ImageLayer* blurred) {
    const QRectF r = normalizedRect(a.start, a.end);
    if (r.width() <= 1 || r.height() <= 1) {
        fill(p, QColor::fromRgbF(0, 0, 0, 0.35f));
        p.drawRect(r);
        return;
    }
    // The pixellated copy lies exactly over the edited image, so revealing it inside r is
    // drawing the part of it that r covers.
    if (blurred != nullptr && drawPixellated(p, *blurred, r)) {
        return;
    }
    // No copy (memory ran out): hide what the mark covers rather than show it.
    fill(p, Qt::black);
    p.drawRect(r);
}

void drawStep(QPainter& p, const Annotation& a) {
    const qreal r = a.stepRadius();
    const QRectF box(a.start.x() - r, a.start.y() - r, 2 * r, 2 * r);
    fill(p, a.color);
    p.drawEllipse(box);
    stroke(p, Qt::white, 2);
    p.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
    const QString label = QString::number(a.stepNumber);
    const QFont font = TextRun::badgeFont(r);
    const QSizeF size = TextRun::size(label, font);
    TextRun::draw(p, QPointF(a.start.x() - size.width() / 2, a.start.y() - size.height() / 2),
                  label, font, Qt::white);
}

void drawCheck(QPainter& p, const Annotation& a) {
    const qreal s = a.checkSize();
    const qreal x = a.start.x(), y = a.start.y();
    const QPointF tick[3] = {
        {x - 0.9 * s, y + 0.1 * s}, {x - 0.25 * s, y - 0.7 * s}, {x + s, y + 0.95 * s}};
    stroke(p, a.color, std::max(1.4 * a.lineWidth, 4.0), Qt::RoundCap, Qt::RoundJoin);
    p.drawPolyline(tick, 3);
}

} // namespace

void Annotation::draw(QPainter& p, const ImageLayer* blurredImage) const {
    switch (type) {
    case Tool::select:
    case Tool::crop:
        return;
    case Tool::arrow:
        drawArrow(p, *this);
        return;
    case Tool::rectangle:
        stroke(p, color, lineWidth);
        p.drawRect(normalizedRect(start, end));
        return;
    case Tool::ellipse:
        stroke(p, color, lineWidth);
        p.drawEllipse(normalizedRect(start, end));
        return;
    case Tool::line:
        stroke(p, color, lineWidth, Qt::RoundCap);
        p.drawLine(start, end);
        return;
    case Tool::pen:
        drawFreehand(p, *this, color, Qt::RoundCap, 1);
        return;
    case Tool::highlighter:
        drawHighlighter(p, *this);
        return;
    case Tool::text:
        TextRun::draw(p, start, text, TextRun::markFont(fontSize), color);
        return;
    case Tool::blur:
        drawBlur(p, *this, blurredImage);
        return;
    case Tool::step:
        drawStep(p, *this);
        return;
    case Tool::check:
        drawCheck(p, *this);
        return;
    }
}
