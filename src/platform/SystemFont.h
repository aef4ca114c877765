#pragma once

#include <QFont>

// The desktop's UI font, sized in pixels of whatever it is drawn into: logical pixels for widgets
// (a 13-pixel label is 26 device pixels at scale 2), image pixels for marks. Measuring and drawing
// text must both take their font from here, or bounding boxes drift from the glyphs.
namespace SystemFont {
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
} // namespace SystemFont
