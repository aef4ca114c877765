#pragma once

#include <QColor>

// The desktop's named colours. Marks, badges and the UI refer to colours by these names only, so
// that the fixed values below are the one place to change them.
enum class SystemColor { red, blue, green, orange, purple, yellow, teal, indigo, gray };

namespace SystemPalette {
QColor color(SystemColor name);
}
