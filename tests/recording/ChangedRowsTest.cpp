/*
 * Tests ChangedRows::between(now, before), which returns the row ranges [first, end) that differ
 * between two frames. Rows are grouped into bands of 16. A change anywhere in a band marks the
 * whole band, neighbouring marked bands merge into one range, and the last band is cut at the
 * image height. When the previous frame is null, differs in size or differs in format, the whole
 * image counts as changed. asPairs turns the ranges into plain pairs for comparison.
 */
#include "recording/ChangedRows.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::pair<int, int>>;

Rows asPairs(const std::vector<VideoFile::Rows>& rows) {
    Rows pairs;
    for (const auto& r : rows) {
        pairs.emplace_back(r.first, r.end);
    }
    return pairs;
}

// Blue is always 90, so a pixel set to white always differs from the gradient.
QImage screen(int width = 64, int height = 100) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 3, y * 2, 90));
        }
    }
    return image;
}

} // namespace

TEST(ChangedRows, namesTheBandsThatDiffer) {
    struct Case {
        const char* what;
        std::vector<QPoint> changedPixels;
        Rows expected;
    };
    // For example, y = 31 lies in band 31 / 16 = 1, giving rows 16 to 32. y = 99 lies in band 6,
    // giving 96 to 100, cut at height 100. y = 20 and y = 40 fall in neighbouring bands 1 and 2,
    // which merge into 16 to 48.
    const Case cases[] = {
        {"nothing changed", {}, {}},
        {"one pixel in the first band", {{5, 0}}, {{0, 16}}},
        {"one pixel at the end of a band", {{63, 31}}, {{16, 32}}},
        {"two bands apart", {{0, 20}, {10, 70}}, {{16, 32}, {64, 80}}},
        {"neighbouring bands merge", {{0, 20}, {10, 40}}, {{16, 48}}},
        {"the short last band", {{1, 99}}, {{96, 100}}},
        {"first and last", {{0, 0}, {63, 99}}, {{0, 16}, {96, 100}}},
    };
    const QImage before = screen();
    for (const Case& c : cases) {
        QImage now = before.copy();
        for (const QPoint& p : c.changedPixels) {
            now.setPixel(p, qRgb(255, 255, 255));
        }
        EXPECT_EQ(asPairs(ChangedRows::between(now, before)), c.expected) << c.what;
    }
}

TEST(ChangedRows, everythingWhenThereIsNothingToCompareWith) {
    const QImage now = screen();
    EXPECT_EQ(asPairs(ChangedRows::between(now, QImage())), (Rows{{0, 100}}));
    EXPECT_EQ(asPairs(ChangedRows::between(now, screen(64, 90))), (Rows{{0, 100}}));
    EXPECT_EQ(asPairs(ChangedRows::between(now, now.convertToFormat(QImage::Format_ARGB32))),
              (Rows{{0, 100}}));
}

// Rows with padding at their ends (a sub-image) are compared by their pixels only.
TEST(ChangedRows, comparesPixelsNotPadding) {
    QImage wide = screen(80, 40);
    // Both views share an 80-pixel-wide buffer and its stride but show only 63 columns, so column
    // 70 lies outside them.
    const QImage before(wide.constBits(), 63, 40, wide.bytesPerLine(), QImage::Format_RGB32);
    QImage other = wide.copy();
    other.setPixel(70, 5, qRgb(1, 2, 3)); // in the padding of the 63-wide view
    const QImage now(other.constBits(), 63, 40, other.bytesPerLine(), QImage::Format_RGB32);
    EXPECT_TRUE(ChangedRows::between(now, before).empty());
    other.setPixel(62, 35, qRgb(1, 2, 3));
    // Column 62 is the view's last; row 35 lies in band 2, which ends at the image height of 40.
    EXPECT_EQ(asPairs(ChangedRows::between(now, before)), (Rows{{32, 40}}));
}
