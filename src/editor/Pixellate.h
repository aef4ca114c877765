#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

// A square-cell pixellation of a picture, kept as one pixel per cell: cell (i, j) covers the
// source pixels of columns i·cellSize … and rows j·cellSize … counted from the top-left raster
// corner (cells on the right and bottom edges may be cut short) and holds their average colour,
// rounded. The full-size pixellated picture is made only for the part that is drawn, so even a
// 100-megapixel capture costs a few kilobytes to keep.
class PixelCells {
public:
    PixelCells() = default;

    // The cells of `source` (premultiplied ARGB32 or anything convertible to it). A cell size
    // below 1 is taken as 1. Null when the source is null or memory runs out.
    static PixelCells average(const QImage& source, int cellSize);

    bool isNull() const { return cells_.isNull(); }
    int cellSize() const { return cellSize_; }
    QSize sourceSize() const { return sourceSize_; }
    // One premultiplied ARGB32 pixel per cell.
    const QImage& cells() const { return cells_; }

    // The pixellated picture inside `window` (source pixels, clipped to the source): the exact
    // pixels a full-size pixellated copy would hold there. Null when memory runs out.
    QImage expanded(const QRect& window) const;
    QImage expanded() const { return expanded(QRect(QPoint(0, 0), sourceSize_)); }
    // The pixellated picture resampled to `size` (each pixel takes the cell under its centre),
    // for showing it smaller than its own size. Null when memory runs out.
    QImage scaled(QSize size) const;

    // Test seam: while set, every pixellation and expansion fails as if memory had run out.
    static void failAllocationsForTesting(bool fail);

private:
    QImage cells_;
    int cellSize_ = 0;
    QSize sourceSize_;
};
