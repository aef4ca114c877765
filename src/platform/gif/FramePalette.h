#pragma once

#include "platform/gif/FrameChange.h"

#include <QImage>
#include <QRgb>
#include <cstdint>
#include <optional>
#include <vector>

// One GIF frame's pixels as palette indices, through libimagequant.
struct IndexedFrame {
    std::vector<QRgb> palette; // at most 256 entries; the transparent one, if any, included
    int transparentIndex = -1; // the entry for pixels the viewer keeps; -1 when none is needed
    std::vector<std::uint8_t> indices; // change.rect's pixels, row by row
};

// A palette made for the pixels `change` sends of `frame` (Format_RGB32), and those pixels
// dithered onto it; the other pixels of the rectangle become transparent, and so does a sent pixel
// that `shown` (what the viewer shows now; null for the first frame) already gives about as well.
// Nothing when libimagequant fails (no memory).
std::optional<IndexedFrame> indexFrame(const QImage& frame, const QImage& shown,
                                       const FrameChange& change);
