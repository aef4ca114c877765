/*
 * Chooses the starting canvas size. For a 3000 × 2000 image on the default 1440 × 900 area, fitW =
 * 1296 / 3000 = 0.432 and fitH = (810 − 112) / 2000 = 0.349, so the smaller factor gives a canvas
 * of 1047 × 698.
 */
#include "editor/EditorWindowSizing.h"

#include <algorithm>

QSizeF editorCanvasSize(QSizeF image, std::optional<QSizeF> screenArea) {
    const QSizeF area = screenArea.value_or(QSizeF(1440, 900));
    // Clamping to 1 keeps an empty image from dividing by zero.
    const qreal w = std::max<qreal>(image.width(), 1), h = std::max<qreal>(image.height(), 1);
    const qreal fitW = 0.9 * area.width() / w;
    const qreal fitH = (0.9 * area.height() - kEditorBarsHeight) / h;
    const qreal s = fitH < fitW ? fitH : fitW;
    if (s > 1) {
        return QSizeF(std::max<qreal>(image.width(), 480), std::max<qreal>(image.height(), 300));
    }
    return QSizeF(std::max<qreal>(image.width() * s, 480),
                  std::max<qreal>(image.height() * s, 300));
}
