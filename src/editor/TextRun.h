#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

// Text laid out as one unwrapped run (line breaks start new lines). Marks measure and draw their
// text only through here, so a text mark's bounding box is exactly where its glyphs go.
namespace TextRun {

QFont markFont(qreal size);  // text marks: semibold
QFont badgeFont(qreal size); // step numbers: bold

QSizeF size(const QString& text, const QFont& font);

// Draws `text` with the lower-left corner of its layout box at `lowerLeft` (image space).
void draw(QPainter& painter, QPointF lowerLeft, const QString& text, const QFont& font,
          const QColor& color);

} // namespace TextRun
