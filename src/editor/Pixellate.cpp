/*
 * Reduces a picture to one averaged pixel per square cell and rebuilds pixellated pixels from
 * those cells when asked. average converts the source to premultiplied ARGB32, allocates the cell
 * image and splits its rows into up to 16 bands that averageCellRows fills concurrently, each band
 * writing only its own rows. expanded and scaled only read cells_, filling each cell's run with
 * its colour and copying a row whole when it maps to the same cell row as the one above. Output
 * images are allocated through newImage, so the testing flag makes these paths return null.
 */
#include "editor/Pixellate.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Read with relaxed ordering; it guards no other memory.
std::atomic<bool> failAllocations{false};

QImage newImage(QSize size) {
    if (failAllocations.load(std::memory_order_relaxed)) {
        return QImage();
    }
    return QImage(size, QImage::Format_ARGB32_Premultiplied);
}

// A row's share of one cell is summed in 32 bits, so at most this many pixels at a time.
constexpr int kPixelsPer32BitSum = 1 << 16;

// Averages the cell rows firstCellRow … lastCellRow - 1 into the matching rows of `cells`; runs
// on whichever thread concurrentlyFor gives it.
void averageCellRows(const QImage& src, uchar* cellBits, qsizetype cellStride, int cell,
                     int firstCellRow, int lastCellRow) {
    const int width = src.width(), height = src.height();
    // Columns round up: width 10 with cell 4 gives 3 columns, the last covering only x 8 and 9.
    const int columns = (width + cell - 1) / cell;
    // Per cell column: alpha, red, green, blue. 64 bits: a cell of 4096² pixels already sums
    // past 2³².
    std::vector<std::uint64_t> sums(std::size_t(columns) * 4);
    for (int cellRow = firstCellRow; cellRow < lastCellRow; ++cellRow) {
        const int top = cellRow * cell, bottom = std::min(top + cell, height);
        // Sums restart for every cell row, since each output row holds one row of cells.
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = top; y < bottom; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            for (int c = 0; c < columns; ++c) {
                const int x0 = c * cell, x1 = std::min(x0 + cell, width);
                std::uint64_t* s = &sums[std::size_t(c) * 4];
                // Each 32-bit partial sum covers at most 65536 pixels of at most 255, so it stays
                // at most 16,711,680 before being added into the 64-bit total.
                for (int from = x0; from < x1; from += kPixelsPer32BitSum) {
                    const int to = std::min(from + kPixelsPer32BitSum, x1);
                    std::uint32_t a = 0, r = 0, g = 0, b = 0;
                    for (int x = from; x < to; ++x) {
                        const QRgb p = line[x];
                        a += qAlpha(p);
                        r += qRed(p);
                        g += qGreen(p);
                        b += qBlue(p);
                    }
                    s[0] += a;
                    s[1] += r;
                    s[2] += g;
                    s[3] += b;
                }
            }
        }
        // Rows are addressed from the raw bits and stride taken once in average; bands cover
        // disjoint cell rows, so concurrent writes never overlap.
        auto* out = reinterpret_cast<QRgb*>(cellBits + cellRow * cellStride);
        for (int c = 0; c < columns; ++c) {
            const int x0 = c * cell, x1 = std::min(x0 + cell, width);
            // n counts the pixels of a possibly cut-short cell: that last column at full height 4
            // holds 2 × 4 = 8.
            const std::uint64_t n = std::uint64_t(x1 - x0) * std::uint64_t(bottom - top);
            const std::uint64_t* s = &sums[std::size_t(c) * 4];
            // Rounds to nearest: sum 1021 over n 4 gives (1021 + 2) / 4 = 255. Each pixel's colour
            // is at most its alpha, so averaged colours stay at most the averaged alpha and the
            // result is valid premultiplied.
            const auto rounded = [n](std::uint64_t sum) { return int((sum + n / 2) / n); };
            // sums hold alpha first, while qRgba takes red, green, blue and then alpha.
            out[c] = qRgba(rounded(s[1]), rounded(s[2]), rounded(s[3]), rounded(s[0]));
        }
    }
}

} // namespace

void PixelCells::failAllocationsForTesting(bool fail) {
    failAllocations.store(fail);
}

PixelCells PixelCells::average(const QImage& source, int cellSize) {
    if (source.isNull() || failAllocations.load()) {
        return PixelCells();
    }
    const QImage src = source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A cell size of 0 or below becomes 1, which also keeps the divisions by cell valid.
    const int cell = std::max(cellSize, 1);
    const int columns = (src.width() + cell - 1) / cell;
    const int rows = (src.height() + cell - 1) / cell;
    QImage cells = newImage(QSize(columns, rows));
    // A failed conversion also yields a null image.
    if (src.isNull() || cells.isNull()) {
        return PixelCells();
    }
    // Taken once here: QImage::scanLine() on a shared non-const image is not safe across threads.
    uchar* cellBits = cells.bits();
    const qsizetype cellStride = cells.bytesPerLine();
    // Band edges are rows × band / bands: 40 rows in 16 bands give band 0 rows 0–1 and band 1 rows
    // 2–4; the 64-bit product keeps rows × band from overflowing int.
    const int bands = std::min(rows, 16);
    Dispatch::concurrentlyFor(bands, [&](int band) {
        averageCellRows(src, cellBits, cellStride, cell, int(std::int64_t(rows) * band / bands),
                        int(std::int64_t(rows) * (band + 1) / bands));
    });
    PixelCells result;
    result.cells_ = std::move(cells);
    result.cellSize_ = cell;
    result.sourceSize_ = src.size();
    return result;
}

QImage PixelCells::expanded(const QRect& window) const {
    const QRect area = window.intersected(QRect(QPoint(0, 0), sourceSize_));
    if (isNull() || area.isEmpty()) {
        return QImage();
    }
    QImage out = newImage(area.size());
    if (out.isNull()) {
        return QImage();
    }
    const int cell = cellSize_;
    const qsizetype rowBytes = qsizetype(area.width()) * 4;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y - area.top()));
        // The first row of the area is always built, since it may start mid-cell; later rows
        // inside the same cell row copy the one above.
        if (y > area.top() && y % cell != 0) {
            std::memcpy(line, out.constScanLine(y - area.top() - 1), rowBytes);
            continue;
        }
        const auto* row = reinterpret_cast<const QRgb*>(cells_.constScanLine(y / cell));
        for (int x = area.left(); x <= area.right();) {
            // Runs end at the next cell edge or the area's end: cell 4 over x 2…9 fills 2–3, 4–7
            // and 8–9.
            const int runEnd = std::min((x / cell + 1) * cell, area.right() + 1);
            std::fill(line + (x - area.left()), line + (runEnd - area.left()), row[x / cell]);
            x = runEnd;
        }
    }
    return out;
}

QImage PixelCells::scaled(QSize size) const {
    if (isNull() || size.isEmpty()) {
        return QImage();
    }
    QImage out = newImage(size);
    if (out.isNull()) {
        return QImage();
    }
    // The cell under the centre of each target column and row.
    const auto cellIndices = [this](int count, int sourceCount) {
        std::vector<int> index(count);
        for (int i = 0; i < count; ++i) {
            // Samples each target pixel's centre: 100 source columns into 10 give sources 5, 15 …
            // 95; with cell size 8 these map to cells 0, 1 … 11. 64-bit math keeps the product
            // from overflowing.
            const qint64 source = (qint64(2 * i + 1) * sourceCount) / (2 * qint64(count));
            // The clamp keeps the sampled source pixel inside the source, so the cell index stays
            // within cells_.
            index[i] = int(std::min<qint64>(source, sourceCount - 1) / cellSize_);
        }
        return index;
    };
    const std::vector<int> columns = cellIndices(size.width(), sourceSize_.width());
    const std::vector<int> rows = cellIndices(size.height(), sourceSize_.height());
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (y > 0 && rows[y] == rows[y - 1]) {
            std::memcpy(line, out.constScanLine(y - 1), qsizetype(size.width()) * 4);
            continue;
        }
        const auto* row = reinterpret_cast<const QRgb*>(cells_.constScanLine(rows[y]));
        for (int x = 0; x < size.width(); ++x) {
            line[x] = row[columns[x]];
        }
    }
    return out;
}
