/*
 * Maps each named colour to one fixed RGB value, the single place those values are set.
 */
#include "platform/SystemPalette.h"

namespace SystemPalette {

QColor color(SystemColor name) {
    // Fixed, clearly distinct values that read well on light and dark captures.
    switch (name) {
    case SystemColor::red:
        return QColor(255, 59, 48);
    case SystemColor::blue:
        return QColor(0, 122, 255);
    case SystemColor::green:
        return QColor(40, 205, 65);
    case SystemColor::orange:
        return QColor(255, 149, 0);
    case SystemColor::purple:
        return QColor(175, 82, 222);
    case SystemColor::yellow:
        return QColor(255, 204, 0);
    case SystemColor::teal:
        return QColor(89, 173, 196);
    case SystemColor::indigo:
        return QColor(88, 86, 214);
    case SystemColor::gray:
        return QColor(142, 142, 147);
    }
    // Each enumerator has its case above, so this is reached only by a SystemColor cast from an
    // integer outside the enum.
    return QColor(Qt::black);
}

} // namespace SystemPalette
