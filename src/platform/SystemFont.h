#pragma once

#include <QFont>

// The desktop's UI font, sized in pixels of whatever it is drawn into. Measuring and drawing text
// must both take their font from here, or bounding boxes drift from the glyphs.
namespace SystemFont {
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// For controls and labels on screen, sized in typographic points like the rest of the desktop.
QFont uiFont(qreal pointSize, QFont::Weight weight = QFont::Normal);
} // namespace SystemFont
