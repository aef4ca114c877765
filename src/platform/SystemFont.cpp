#include "platform/SystemFont.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace SystemFont {

QFont font(qreal pixelSize, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    // QFont takes whole pixels; half a pixel of size is invisible, a zero size is not allowed.
    const qreal clamped =
        std::clamp<qreal>(std::isfinite(pixelSize) ? pixelSize : 1.0, 1.0, 10000.0);
    f.setPixelSize(static_cast<int>(std::lround(clamped)));
    f.setWeight(weight);
    f.setKerning(true);
    return f;
}

} // namespace SystemFont
