/*
 * Measures and draws unwrapped text runs with the same layout flags, so the box size reports is
 * the box draw fills.
 */
#include "editor/TextRun.h"

#include "shared/ImageSpace.h"
#include "platform/SystemFont.h"

#include <QFontMetricsF>
#include <QPainter>

namespace TextRun {
namespace {
// Shared by size and draw, which keeps measuring and painting in step.
constexpr int kLayoutFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
}

QFont markFont(qreal size) {
    return SystemFont::font(size, QFont::DemiBold);
}

QFont badgeFont(qreal size) {
    return SystemFont::font(size, QFont::Bold);
}

QSizeF size(const QString& text, const QFont& font) {
    if (text.isEmpty()) {
        // Empty text keeps one line's height at zero width.
        return QSizeF(0, QFontMetricsF(font).height());
    }
    return QFontMetricsF(font).boundingRect(QRectF(), kLayoutFlags, text).size();
}

void draw(QPainter& painter, QPointF lowerLeft, const QString& text, const QFont& font,
          const QColor& color) {
    if (text.isEmpty()) {
        return;
    }
    const QSizeF box = size(text, font);
    // drawUpright flips to y-down inside the box so glyphs come out unmirrored, with the box's
    // lower-left at lowerLeft.
    ImageSpace::drawUpright(painter, QRectF(lowerLeft, box), [&](QPainter& p) {
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(QPointF(0, 0), box), kLayoutFlags, text);
    });
}

} // namespace TextRun
