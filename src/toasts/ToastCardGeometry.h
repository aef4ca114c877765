#pragma once

#include <QSizeF>
#include <optional>

// The card's size from its message label and optional button, in points: 44 to the label's
// left, 14 at the right, 10 before a button; 220 to 460 wide and at least 52 high.
struct ToastCardGeometry {
    static constexpr qreal labelMaxWidth = 300;

    static QSizeF cardSize(QSizeF label, std::optional<QSizeF> button);
};
