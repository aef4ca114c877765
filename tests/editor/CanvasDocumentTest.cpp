/*
 * Tests CanvasDocument's export and its pixellated copy. renderRep should give a 32-bit bitmap
 * with alpha at the image's pixel size, and calling it should leave the document unchanged.
 * makeBlurred's cell side is measured as the longer side over 45 with a floor of 16. Each cell
 * should show the average of its pixels. The helpers build a blur mark between two points and
 * measure the first cell by scanning the top raster row.
 */
#include "editor/CanvasDocument.h"

#include "support/Pixels.h"

#include <gtest/gtest.h>

namespace {

// start and end are the two corners of the blurred area.
AnnotationRef blurMark(QPointF a, QPointF b) {
    auto m = std::make_shared<Annotation>(Tool::blur, Qt::red, 8);
    m->start = a;
    m->end = b;
    return m;
}

// Side of the uniform cell that starts at the top-left raster corner.
int firstCellSide(const QImage& image) {
    // The scan counts how far row 0 keeps the colour of pixel (0, 0). It relies on neighbouring
    // cells of a noise image having different averages. It stops at the image width, so a picture
    // smaller than one cell reports its own width.
    const QRgb colour = image.pixel(0, 0);
    int side = 1;
    while (side < image.width() && image.pixel(side, 0) == colour) {
        ++side;
    }
    return side;
}

} // namespace

// rendered is the bitmap size expected from renderRep; an empty image still yields 1 × 1.
struct SizeCase {
    const char* name;
    QSize image;
    QSize rendered;
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class RenderSizes : public testing::TestWithParam<SizeCase> {};

// The blur mark reaches to 1e6 so that a mark far past the image cannot enlarge the bitmap. For
// non-empty images, the pixellated copy must have been made from the full source size.
TEST_P(RenderSizes, bitmapHasTheImagesPixelSizeAndAtLeastOnePixel) {
    const QSize size = GetParam().image;
    CanvasDocument document(size.isEmpty() ? QImage() : noiseImage(size.width(), size.height()));
    document.annotations.push_back(blurMark({0, 0}, {1e6, 1e6})); // reaches far past the image
    const std::optional<QImage> out = document.renderRep();
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->size(), GetParam().rendered);
    EXPECT_EQ(out->devicePixelRatio(), 1.0);
    EXPECT_EQ(out->depth(), 32);
    EXPECT_TRUE(out->hasAlphaChannel());
    if (!size.isEmpty()) {
        EXPECT_EQ(document.blurredImage().sourceSize(), size);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, RenderSizes,
                         testing::Values(SizeCase{"empty", {0, 0}, {1, 1}},
                                         SizeCase{"onePixel", {1, 1}, {1, 1}},
                                         SizeCase{"oneRow", {300, 1}, {300, 1}},
                                         SizeCase{"veryLarge", {8000, 8000}, {8000, 8000}}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no image, the single pixel renderRep produces has zero alpha rather than an opaque colour.
TEST(RenderRep, emptyImageRendersTransparent) {
    const std::optional<QImage> out = CanvasDocument(QImage()).renderRep();
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(qAlpha(out->pixel(0, 0)), 0);
}

// renderRep is called twice: the base image, the mark list and the mark's coordinates must stay as
// they were, and the second bitmap must match the first.
TEST(RenderRep, leavesTheDocumentAsItWas) {
    const QImage base = noiseImage(120, 80);
    CanvasDocument document(base);
    auto blur = blurMark({10, 10}, {60, 60});
    document.annotations.push_back(blur);
    const QImage first = *document.renderRep();
    EXPECT_EQ(document.baseImage(), base);
    EXPECT_EQ(document.annotations.size(), 1u);
    EXPECT_EQ(blur->start, QPointF(10, 10));
    EXPECT_EQ(*document.renderRep(), first);
}

struct CellCase {
    const char* name;
    QSize size;
    int cell;
    friend void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }
};

class BlurCells : public testing::TestWithParam<CellCase> {};

TEST_P(BlurCells, cellSideIsTheLongerSideOver45ButAtLeast16) {
    const QSize size = GetParam().size;
    const QImage source = noiseImage(size.width(), size.height());
    const QImage blurred = CanvasDocument::makeBlurred(source).expanded();
    ASSERT_EQ(blurred.size(), size);
    EXPECT_EQ(firstCellSide(blurred), GetParam().cell);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlurCells,
                         testing::Values(CellCase{"fullHd", {1920, 1080}, 42},
                                         CellCase{"retina", {3024, 1964}, 67},
                                         CellCase{"portrait", {60, 100}, 16},
                                         CellCase{"hundredWide", {100, 100}, 16},
                                         CellCase{"lastAtTheMinimum", {764, 400}, 16},
                                         CellCase{"firstAboveTheMinimum", {765, 400}, 17},
                                         CellCase{"tiny", {44, 30}, 16},
                                         // Smaller than one cell: the whole picture is one cell.
                                         CellCase{"smallerThanACell", {10, 8}, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 90-wide picture has 16-pixel cells, so the 8 × 8 corner is 64 of 256 pixels. (200, 100, 40)
// averages with black to (50, 25, 10), and cell 1 stays black.
TEST(MakeBlurred, averagesEachCell) {
    QImage source = filledImage(90, 45, Qt::black); // cells of 16 pixels
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            source.setPixel(x, y, qRgb(200, 100, 40)); // a quarter of the first cell
        }
    }
    const QImage blurred = CanvasDocument::makeBlurred(source).expanded();
    EXPECT_EQ(blurred.pixel(15, 15), qRgb(50, 25, 10));
    EXPECT_EQ(blurred.pixel(16, 0), qRgb(0, 0, 0));
}

// A null image stays null, and a 1 × 1 image expands back to itself unchanged.
TEST(MakeBlurred, nullAndOnePixelImagesComeBackUnchanged) {
    EXPECT_TRUE(CanvasDocument::makeBlurred(QImage()).isNull());
    const QImage one = noiseImage(1, 1);
    EXPECT_EQ(CanvasDocument::makeBlurred(one).expanded(), one);
}

// 8000 / 45 = 177.8, which floors to 177. 45 cells cover 7965 pixels, leaving a 35-pixel cell at
// each far edge that must also be one colour.
TEST(MakeBlurred, veryLargeImageIsCellsOf177) {
    const QImage source = noiseImage(8000, 8000);
    const QImage blurred = CanvasDocument::makeBlurred(source).expanded();
    ASSERT_EQ(blurred.size(), QSize(8000, 8000));
    EXPECT_EQ(firstCellSide(blurred), 177);
    // The last, cut-short cell on each edge is uniform too.
    EXPECT_EQ(blurred.pixel(7999, 7999), blurred.pixel(8000 - 8000 % 177, 8000 - 8000 % 177));
}
