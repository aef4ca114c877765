#pragma once

#include <QRectF>
#include <QSizeF>
#include <optional>

// Height of the toolbar and the action bar together.
inline constexpr qreal kEditorBarsHeight = 112;

// The canvas size an editor opens with: the image at its own size when it fits 90 % of the
// screen area (less the bars), else scaled down to fit; never under 480 × 300. Without a screen,
// an area of 1440 × 900 is assumed.
QSizeF editorCanvasSize(QSizeF imagePixelSize, std::optional<QSizeF> screenArea);
