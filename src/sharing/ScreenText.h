#pragma once

#include "platform/TextEngine.h"

#include <QImage>
#include <QString>

// Reading the text of a screen picture with a text engine. Screen text is small, anti-aliased,
// often light on dark or white on a coloured fill, and laid out in rows of short pieces (menus,
// button rows, table cells) that a page reader misses. So the picture is cut into pieces of lines
// first (ScreenTextLayout), each piece is made dark-on-white from its own fill and ink colours,
// scaled so that its text has the height the engine reads best, and read as one line.
namespace ScreenText {

struct Options {
    int lineHeight = 40; // pixels a piece's line is scaled to
    int padding = 12;    // white around each piece, in scaled pixels
};

// The lines of text, top to bottom; pieces on one row joined by a blank, rows by "\n", no trailing
// line feed. Runs on the calling thread, which must be the engine's.
QString read(TextEngine& engine, const QImage& image, const Options& options = {});

// `grey` (Format_Grayscale8) resampled to `size` with a Lanczos-3 filter.
QImage resampled(const QImage& grey, QSize size);

} // namespace ScreenText
