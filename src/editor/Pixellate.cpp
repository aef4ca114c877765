#include "editor/Pixellate.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Averages one band of whole cell rows; runs on whichever thread concurrentlyFor gives it.
void pixellateBand(const QImage& src, uchar* dstBits, qsizetype dstStride, int cell, int firstRow,
                   int lastRow) {
    const auto dstLine = [&](int y) { return reinterpret_cast<QRgb*>(dstBits + y * dstStride); };
    const int width = src.width();
    const int columns = (width + cell - 1) / cell;
    std::vector<std::uint32_t> sums(std::size_t(columns) * 4);
    for (int top = firstRow; top < lastRow; top += cell) {
        const int bottom = std::min(top + cell, lastRow);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = top; y < bottom; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            for (int c = 0; c < columns; ++c) {
                const int x0 = c * cell, x1 = std::min(x0 + cell, width);
                std::uint32_t a = 0, r = 0, g = 0, b = 0;
                for (int x = x0; x < x1; ++x) {
                    const QRgb p = line[x];
                    a += qAlpha(p);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                }
                std::uint32_t* s = &sums[std::size_t(c) * 4];
                s[0] += a;
                s[1] += r;
                s[2] += g;
                s[3] += b;
            }
        }
        QRgb* first = dstLine(top);
        for (int c = 0; c < columns; ++c) {
            const int x0 = c * cell, x1 = std::min(x0 + cell, width);
            const std::uint32_t n = std::uint32_t(x1 - x0) * std::uint32_t(bottom - top);
            const std::uint32_t* s = &sums[std::size_t(c) * 4];
            const QRgb average = qRgba(int((s[1] + n / 2) / n), int((s[2] + n / 2) / n),
                                       int((s[3] + n / 2) / n), int((s[0] + n / 2) / n));
            std::fill(first + x0, first + x1, average);
        }
        for (int y = top + 1; y < bottom; ++y) {
            std::copy(first, first + width, dstLine(y));
        }
    }
}

} // namespace

QImage pixellate(const QImage& source, int cellSize) {
    if (source.isNull()) {
        return QImage();
    }
    const QImage src = source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage dst(src.size(), QImage::Format_ARGB32_Premultiplied);
    if (src.isNull() || dst.isNull()) {
        return QImage();
    }
    const int cell = std::max(cellSize, 1);
    // A sum of cell² 8-bit values must fit 32 bits: cells up to 4096 wide are safe.
    if (cell > 4096) {
        return QImage();
    }
    // Taken once here: QImage::scanLine() on a shared non-const image is not safe across threads.
    uchar* dstBits = dst.bits();
    const qsizetype dstStride = dst.bytesPerLine();
    const int cellRows = (src.height() + cell - 1) / cell;
    const int bands = std::min(cellRows, 16);
    Dispatch::concurrentlyFor(bands, [&](int band) {
        const int firstCellRow = int(std::int64_t(cellRows) * band / bands);
        const int lastCellRow = int(std::int64_t(cellRows) * (band + 1) / bands);
        pixellateBand(src, dstBits, dstStride, cell, firstCellRow * cell,
                      std::min(lastCellRow * cell, src.height()));
    });
    dst.setDevicePixelRatio(source.devicePixelRatio());
    return dst;
}
