// Rendering checked on pixels: each mark is drawn through the document's renderRep() onto a small
// known background and the result is read back in image space.
#include "editor/CanvasDocument.h"
#include "shared/ImageSpace.h"
#include "support/Pixels.h"
#include "support/Tesseract.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

AnnotationRef mark(Tool tool, QColor color, qreal width, QPointF start, QPointF end = {}) {
    auto a = std::make_shared<Annotation>(tool, color, width);
    a->start = start;
    a->end = end;
    return a;
}

QImage render(const QImage& base, const AnnotationList& marks) {
    CanvasDocument document(base);
    document.annotations = marks;
    const std::optional<QImage> out = document.renderRep();
    EXPECT_TRUE(out.has_value());
    return out.value_or(QImage());
}

bool isBackground(QRgb p) {
    return near(p, qRgb(255, 255, 255), 8);
}

} // namespace

// Each mark shows where image space says (y up) and nowhere it should not.
struct PlacementCase {
    const char* name;
    AnnotationRef annotation;
    QPointF inked;
    QPointF clear;
    friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }
};

class MarkPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(MarkPlacement, inksItsGeometryInImageSpace) {
    const QImage out = render(filledImage(200, 150, Qt::white), {GetParam().annotation});
    const QRgb inked = pixelAt(out, GetParam().inked.x(), GetParam().inked.y());
    EXPECT_TRUE(near(inked, qRgb(0, 0, 255), 40)) << std::hex << inked;
    EXPECT_TRUE(isBackground(pixelAt(out, GetParam().clear.x(), GetParam().clear.y())));
}

namespace {
AnnotationRef penStroke() {
    auto a = mark(Tool::pen, Qt::blue, 4, {});
    a->points = {{20, 20}, {100, 20}, {100, 120}};
    return a;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Tools, MarkPlacement,
    testing::Values(
        // A rectangle near the bottom of image space lands in the bottom rows of the raster.
        PlacementCase{"rectangleEdgeNotFill",
                      mark(Tool::rectangle, Qt::blue, 6, {20, 10}, {120, 60}),
                      {20, 35},
                      {70, 35}},
        PlacementCase{"ellipseRimNotCentre",
                      mark(Tool::ellipse, Qt::blue, 6, {20, 10}, {120, 110}),
                      {120, 60},
                      {70, 60}},
        PlacementCase{"lineWithRoundCap",
                      mark(Tool::line, Qt::blue, 10, {30, 30}, {150, 30}),
                      {152.5, 30},
                      {90, 60}},
        PlacementCase{"penFollowsItsPoints", penStroke(), {100, 110}, {50, 100}},
        PlacementCase{"checkLowCornerNotItsCentre",
                      mark(Tool::check, Qt::blue, 10, {100, 75}),
                      {100 - 0.25 * 30, 75 - 0.7 * 30 + 2},
                      {100 + 20, 75 - 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkDrawing, penWithOnePointAndSelectDrawNothing) {
    auto dot = mark(Tool::pen, Qt::blue, 20, {});
    dot->points = {{50, 50}};
    const QImage base = filledImage(100, 100, Qt::white);
    const QImage out = render(base, {dot, mark(Tool::select, Qt::blue, 20, {50, 50}, {90, 90}),
                                     mark(Tool::crop, Qt::blue, 20, {10, 10}, {90, 90})});
    EXPECT_EQ(out, base);
}

TEST(MarkDrawing, highlighterMultipliesWithAFixedAlphaAndTripleWidth) {
    // Left half white, right half black; one horizontal stroke across both.
    QImage base = filledImage(200, 60, Qt::white);
    {
        QPainter p(&base);
        p.fillRect(100, 0, 100, 60, Qt::black);
    }
    const QColor c(40, 160, 220);
    QColor halfAlpha = c;
    halfAlpha.setAlphaF(0.5f); // the stroke's own alpha is replaced, not multiplied
    auto stroke = mark(Tool::highlighter, halfAlpha, 4, {});
    stroke->points = {{10, 30}, {190, 30}};
    const QImage out = render(base, {stroke});

    const auto expected = [](int channel) { return qRound(0.65 * 255 + 0.35 * channel); };
    const QRgb onWhite = pixelAt(out, 50, 30);
    EXPECT_TRUE(near(onWhite, qRgb(expected(c.red()), expected(c.green()), expected(c.blue())), 2))
        << std::hex << onWhite;
    EXPECT_TRUE(near(pixelAt(out, 150, 30), qRgb(0, 0, 0), 0));
    // Width 3 × 4 = 12: covered at ±5 from the centre line, clear at ±7.
    EXPECT_FALSE(isBackground(pixelAt(out, 50, 35)));
    EXPECT_FALSE(isBackground(pixelAt(out, 50, 24)));
    EXPECT_TRUE(isBackground(pixelAt(out, 50, 37.5)));
    EXPECT_TRUE(isBackground(pixelAt(out, 50, 22)));
}

class ArrowHead : public testing::TestWithParam<qreal> {};

TEST_P(ArrowHead, lengthIsFourTimesTheWidthButAtLeast14) {
    const qreal width = GetParam();
    const qreal h = std::max(4 * width, 14.0);
    const QPointF tip(180, 60);
    const QImage out = render(filledImage(220, 120, Qt::white),
                              {mark(Tool::arrow, Qt::red, width, {20, 60}, tip)});
    // The head's base is h·cos(π/7) behind the tip and h·sin(π/7) to either side.
    const qreal back = tip.x() - h * std::cos(std::numbers::pi / 7);
    const qreal flank = h * std::sin(std::numbers::pi / 7);
    const qreal probeOffset = width / 2 + (flank - width / 2) / 2; // beside the shaft
    EXPECT_FALSE(isBackground(pixelAt(out, back + 2, tip.y() + probeOffset)));
    EXPECT_FALSE(isBackground(pixelAt(out, back + 2, tip.y() - probeOffset)));
    EXPECT_TRUE(isBackground(pixelAt(out, back - 2, tip.y() + probeOffset)));
    // Nothing past the tip but the shaft's round cap, which pokes out by half the width.
    EXPECT_TRUE(isBackground(pixelAt(out, tip.x() + width / 2 + 2, tip.y() + 0.5)));
}

INSTANTIATE_TEST_SUITE_P(Widths, ArrowHead, testing::Values(2.0, 3.0, 6.0, 8.0));

// The tip is the head's point, exactly at the end point: no part of the shaft shows past it or
// beside it near the tip, at any width.
class ArrowTip : public testing::TestWithParam<qreal> {};

TEST_P(ArrowTip, isSharpAndEndsAtTheEndPoint) {
    const qreal width = GetParam();
    const QImage out = render(filledImage(400, 200, Qt::white),
                              {mark(Tool::arrow, Qt::red, width, {20, 100}, {300, 100})});
    const auto inkedRows = [&](int column) {
        int rows = 0;
        for (int y = 0; y < out.height(); ++y) {
            rows += isBackground(pixelAt(out, column + 0.5, y + 0.5)) ? 0 : 1;
        }
        return rows;
    };
    for (int column = 300; column < 340; ++column) {
        EXPECT_EQ(inkedRows(column), 0) << "ink past the tip in column " << column;
    }
    EXPECT_GT(inkedRows(299), 0) << "the tip reaches the end point";
    // 3.5 pixels behind the tip the head is 2 × 3.5 × tan(π/7) = 3.4 pixels high.
    EXPECT_LE(inkedRows(296), 5) << "a blunt tip";
}

INSTANTIATE_TEST_SUITE_P(Widths, ArrowTip, testing::Values(1.0, 6.0, 30.0));

TEST(MarkDrawing, zeroLengthArrowPointsRightWithItsTipOnTheClick) {
    const QImage out = render(filledImage(100, 100, Qt::white),
                              {mark(Tool::arrow, Qt::red, 6, {50, 50}, {50, 50})});
    EXPECT_FALSE(isBackground(pixelAt(out, 50 - 12, 50 + 4)));
    EXPECT_FALSE(isBackground(pixelAt(out, 50 - 12, 50 - 4)));
    EXPECT_TRUE(isBackground(pixelAt(out, 50 + 12, 50)));
}

TEST(MarkDrawing, stepBadgeHasCircleRingAndCentredNumber) {
    const QColor purple(150, 60, 200);
    const QPointF centre(100, 100);
    auto badge = mark(Tool::step, purple, 6, centre);
    badge->stepNumber = 12;
    const QImage out = render(filledImage(200, 200, Qt::white), {badge});
    const qreal r = 36;
    const qreal d = 1 / std::numbers::sqrt2; // along the diagonal, clear of the digits
    const auto at = [&](qreal distance) {
        return pixelAt(out, centre.x() + distance * d, centre.y() + distance * d);
    };
    EXPECT_TRUE(near(at(r - 8), purple.rgb(), 2)) << "filled disc";
    EXPECT_TRUE(near(at(r - 1.5), qRgb(255, 255, 255), 40)) << "white ring inside the edge";
    EXPECT_TRUE(isBackground(at(r + 2))) << "nothing outside the disc";

    // The white digits sit centred on the badge: their ink box is centred within a pixel or two.
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int y = 80; y < 120; ++y) {
        for (int x = 70; x < 130; ++x) {
            const bool insideRing = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) < 31;
            if (insideRing && near(pixelAt(out, x + 0.5, y + 0.5), qRgb(255, 255, 255), 60)) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    }
    ASSERT_GE(maxX, 0) << "no white digits";
    EXPECT_NEAR((minX + maxX + 1) / 2.0, centre.x(), 3);
    EXPECT_GT(maxX - minX, 25) << "two bold digits at a 36-pixel size";
    EXPECT_NEAR(maxY - minY, 26, 6) << "digit height of a 36-pixel font";
}

namespace {

// The box of non-background pixels, in raster rows from the top.
QRect inkBox(const QImage& out) {
    QRect box;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            if (!isBackground(out.pixel(x, y))) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

} // namespace

// Text reads upright, starts at its lower-left corner and stays inside its bounding rectangle.
TEST(MarkDrawing, textIsUprightAtItsCornerAndInsideItsBoundingRect) {
    auto label = mark(Tool::text, Qt::black, 8, {30, 20});
    label->text = "Look here!";
    label->fontSize = 44;
    const QImage out = render(filledImage(400, 120, Qt::white), {label});

    EXPECT_EQ(readTextWithTesseract(out), "Look here!") << "mirrored, flipped or garbled";
    const QRect ink = inkBox(out);
    ASSERT_FALSE(ink.isEmpty());
    // A 44-pixel font: capitals about 32 pixels high standing on a baseline about 10 pixels
    // (the descent) above the corner at y = 20, that is raster row 100.
    const int baselineRow = ink.bottom() + 1;
    EXPECT_GE(baselineRow, 100 - 14);
    EXPECT_LE(baselineRow, 100 - 6);
    EXPECT_GE(ink.height(), 29);
    EXPECT_LE(ink.height(), 36);
    EXPECT_GE(ink.left(), 30);
    EXPECT_LE(ink.left(), 36) << "the first letter starts at the corner";
    EXPECT_GT(ink.width(), 180);

    const QRectF raster = ImageSpace::toRaster(label->boundingRect(), out.height());
    EXPECT_TRUE(raster.adjusted(-1, -1, 1, 1).contains(QRectF(ink)))
        << "ink outside the bounding rectangle";
}

TEST(MarkDrawing, lineBreaksStartNewLinesBelow) {
    auto label = mark(Tool::text, Qt::black, 8, {20, 20});
    label->text = "First line\nSecond line";
    label->fontSize = 30;
    const QImage out = render(filledImage(300, 140, Qt::white), {label});
    EXPECT_EQ(readTextWithTesseract(out, 6), "First line\nSecond line");
    // Two lines of a 30-pixel font: about two line heights of ink (35 pixels each) above y = 20.
    const QRect ink = inkBox(out);
    EXPECT_GE(ink.height(), 55);
    EXPECT_LE(ink.height(), 75);
    EXPECT_LE(ink.bottom(), 140 - 20);
}

TEST(MarkDrawing, blurShowsSquareCellsOnlyInsideItsRectangle) {
    // 900 pixels wide: cells of 900 / 45 = 20 pixels, counted from the top-left raster corner.
    const QImage base = noiseImage(900, 300);
    const QRectF area(100, 60, 200, 180); // image space; raster rows 60..240
    const QImage out =
        render(base, {mark(Tool::blur, Qt::red, 8, area.bottomRight(), area.topLeft())});
    const QImage flipped =
        render(base, {mark(Tool::blur, Qt::red, 8, area.topLeft(), area.bottomRight())});
    EXPECT_EQ(out, flipped) << "drag direction must not matter";

    for (int cellY = 60; cellY < 240; cellY += 20) {
        for (int cellX = 100; cellX < 300; cellX += 20) {
            const QRgb colour = out.pixel(cellX, cellY);
            for (int y = cellY; y < cellY + 20; ++y) {
                for (int x = cellX; x < cellX + 20; ++x) {
                    ASSERT_EQ(out.pixel(x, y), colour) << "cell at " << cellX << "," << cellY;
                }
            }
            if (cellX > 100) {
                EXPECT_NE(colour, out.pixel(cellX - 1, cellY)) << "cells wider than 20";
            }
            EXPECT_NE(colour, base.pixel(cellX, cellY));
        }
    }
    for (int x : {99, 300}) {
        EXPECT_EQ(out.pixel(x, 100), base.pixel(x, 100)) << "outside the blur at column " << x;
    }
    for (int y : {59, 240}) {
        EXPECT_EQ(out.pixel(200, y), base.pixel(200, y)) << "outside the blur at row " << y;
    }
}

TEST(MarkDrawing, blurHidesMarksBeneathButNotAbove) {
    const QImage base = noiseImage(450, 300);
    auto below = mark(Tool::rectangle, Qt::green, 10, {120, 120}, {200, 200});
    auto blur = mark(Tool::blur, Qt::red, 8, {100, 100}, {300, 250});
    auto above = mark(Tool::line, Qt::blue, 10, {110, 160}, {290, 160});
    CanvasDocument document(base);
    document.annotations = {below, blur, above};
    const QImage out = *document.renderRep();
    const QImage pixellated = document.blurredImage().expanded();
    const int row = out.height() - 1 - 120; // the rectangle's bottom edge, under the blur
    EXPECT_EQ(out.pixel(160, row), pixellated.pixel(160, row));
    EXPECT_TRUE(near(pixelAt(out, 200, 160), qRgb(0, 0, 255), 2));
}

TEST(MarkDrawing, thinBlurIsATranslucentBlackBox) {
    const QImage out = render(filledImage(100, 100, Qt::white),
                              {mark(Tool::blur, Qt::red, 8, {10, 40}, {90, 41})});
    const int grey = qRound(255 * 0.65);
    EXPECT_TRUE(near(pixelAt(out, 50, 40.5), qRgb(grey, grey, grey), 2))
        << std::hex << pixelAt(out, 50, 40.5);
    EXPECT_TRUE(isBackground(pixelAt(out, 50, 42.5)));
}
