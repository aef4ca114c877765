/*
 * Adds the fixed paddings around label and button, then clamps the result.
 */
#include "toasts/ToastCardGeometry.h"

#include <algorithm>

QSizeF ToastCardGeometry::cardSize(QSizeF label, std::optional<QSizeF> button) {
    qreal width = label.width() + 44 + 14;
    if (button) {
        width += button->width() + 10;
    }
    // E.g. a 100-wide label without a button gives 158, which is raised to 220.
    return QSizeF(std::clamp<qreal>(width, 220, 460), std::max<qreal>(label.height() + 24, 52));
}
