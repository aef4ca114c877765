/*
 * Compares two frames in bands of bandHeight rows and returns the changed bands as half-open row
 * ranges {first, end}, extending the previous range when a changed band starts where it ends.
 */
#include "recording/ChangedRows.h"

#include <cstring>

namespace ChangedRows {

std::vector<VideoFile::Rows> between(const QImage& now, const QImage& before) {
    const int height = now.height();
    // Mismatched sizes or formats, or a null earlier frame, report the whole height as one range.
    if (now.size() != before.size() || now.format() != before.format() || before.isNull()) {
        return {{0, height}};
    }
    const std::size_t rowBytes = std::size_t(now.width()) * std::size_t(now.depth() / 8);
    // Without line padding, a band's rows sit back to back, so one memcmp covers the band;
    // otherwise rows are compared one by one, skipping padding bytes.
    const bool packed = std::size_t(now.bytesPerLine()) == rowBytes &&
                        std::size_t(before.bytesPerLine()) == rowBytes;
    std::vector<VideoFile::Rows> changed;
    for (int first = 0; first < height; first += bandHeight) {
        const int end = std::min(height, first + bandHeight);
        bool differs = false;
        if (packed) {
            differs = std::memcmp(now.constScanLine(first), before.constScanLine(first),
                                  rowBytes * std::size_t(end - first)) != 0;
        } else {
            for (int y = first; y < end && !differs; ++y) {
                differs = std::memcmp(now.constScanLine(y), before.constScanLine(y), rowBytes) != 0;
            }
        }
        if (!differs) {
            continue;
        }
        // Example: bands 0–16 and 16–32 both changed give one range {0, 32}.
        if (!changed.empty() && changed.back().end == first) {
            changed.back().end = end;
        } else {
            changed.push_back({first, end});
        }
    }
    return changed;
}

} // namespace ChangedRows
