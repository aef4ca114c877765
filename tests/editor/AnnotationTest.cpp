/*
 * Checks what an Annotation reports about itself: its bounding rectangle under each tool's rule,
 * how text bounds follow the measured text, deep copies, translation, and the mapping between Tool
 * values and raw integers. A local helper builds a red annotation with a given tool, width and
 * geometry. A parameterised suite then compares each coordinate of boundingRect against a
 * hand-worked rectangle. The copy and translate tests change one object and then check fields on
 * the other or on the same one.
 */
#include "editor/Annotation.h"

#include "editor/TextRun.h"

#include <gtest/gtest.h>

namespace {

// end defaults to the origin and points to empty, so click-made tools such as step and check get
// an end of (0, 0). The annotation is returned through the shared AnnotationRef handle.
AnnotationRef make(Tool tool, qreal width, QPointF start, QPointF end = {},
                   std::vector<QPointF> points = {}) {
    auto a = std::make_shared<Annotation>(tool, Qt::red, width);
    a->start = start;
    a->end = end;
    a->points = std::move(points);
    return a;
}

// PrintTo prints only the case name, so a failing case is reported by name rather than by the
// bytes of its shared pointer.
struct BoundsCase {
    const char* name;
    AnnotationRef annotation;
    QRectF expected;
    friend void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class BoundingRect : public testing::TestWithParam<BoundsCase> {};

// Each of the four values is compared with EXPECT_DOUBLE_EQ, which allows a few units of rounding
// instead of demanding exact QRectF equality.
TEST_P(BoundingRect, matchesTheToolsRule) {
    const QRectF actual = GetParam().annotation->boundingRect();
    const QRectF& expected = GetParam().expected;
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}

// Worked numbers: the arrow spans x 10..110 and y 20..70 and grows by 2 × 3 = 6 on every side,
// giving (4, 14, 112, 62). The zero-length line grows by 12 around (50, 40). Rectangle, ellipse,
// blur, pen and highlighter grow by their width once, e.g. blur 600..960 plus 8 gives 592 and 376
// wide. Pen bounds come from points alone, so no points gives an empty rectangle even though start
// is set. Step's half-side is 36 at width 6 and 22 at width 2; check's is 18 at width 6 and 16 at
// width 4.
INSTANTIATE_TEST_SUITE_P(
    Tools, BoundingRect,
    testing::Values(
        BoundsCase{"select", make(Tool::select, 6, {10, 10}, {50, 50}), {0, 0, 0, 0}},
        BoundsCase{"crop", make(Tool::crop, 6, {10, 10}, {50, 50}), {0, 0, 0, 0}},
        BoundsCase{"arrowGrowsByTwiceTheWidth",
                   make(Tool::arrow, 3, {10, 20}, {110, 70}),
                   {4, 14, 112, 62}},
        BoundsCase{"zeroLengthLine", make(Tool::line, 6, {50, 40}, {50, 40}), {38, 28, 24, 24}},
        BoundsCase{"rectangleDraggedUpLeft",
                   make(Tool::rectangle, 2, {200, 150}, {100, 50}),
                   {98, 48, 104, 104}},
        BoundsCase{"rectangleDraggedDownRight",
                   make(Tool::rectangle, 2, {100, 50}, {200, 150}),
                   {98, 48, 104, 104}},
        BoundsCase{"ellipse", make(Tool::ellipse, 4, {0, 0}, {-40, 30}), {-44, -4, 48, 38}},
        BoundsCase{"blur", make(Tool::blur, 8, {600, 100}, {960, 170}), {592, 92, 376, 86}},
        BoundsCase{"penOnePoint", make(Tool::pen, 6, {0, 0}, {}, {{30, 40}}), {24, 34, 12, 12}},
        BoundsCase{"penNoPoints", make(Tool::pen, 6, {30, 40}), {0, 0, 0, 0}},
        BoundsCase{"highlighterIgnoresItsTripleWidth",
                   make(Tool::highlighter, 5, {0, 0}, {}, {{10, 10}, {40, 5}, {20, 30}}),
                   {5, 0, 40, 35}},
        BoundsCase{"stepWideLine", make(Tool::step, 6, {100, 100}), {64, 64, 72, 72}},
        BoundsCase{"stepThinLine", make(Tool::step, 2, {100, 100}), {78, 78, 44, 44}},
        BoundsCase{"checkWideLine", make(Tool::check, 6, {50, 50}), {32, 32, 36, 36}},
        BoundsCase{"checkThinLine", make(Tool::check, 4, {50, 50}), {34, 34, 32, 32}}),
    [](const auto& info) { return std::string(info.param.name); });

// The width of 8 plays no part here: the rectangle starts exactly at start and has the size
// TextRun measures for the text in markFont at fontSize.
TEST(AnnotationText, boundsStartAtTheAnchorAndFollowTheText) {
    auto a = make(Tool::text, 8, {420, 60});
    a->fontSize = 44;
    a->text = "Look here!";
    const QRectF bounds = a->boundingRect();
    const QSizeF measured = TextRun::size(a->text, TextRun::markFont(44));
    EXPECT_EQ(bounds.topLeft(), QPointF(420, 60)); // QRectF's "top" is the smaller y
    EXPECT_EQ(bounds.size(), measured);
    EXPECT_GT(bounds.width(), 150);
    EXPECT_GT(bounds.height(), 44);

    // A second line must make the bounds taller than 1.8 single-line heights, so the line break
    // counts as a new line rather than as a character.
    a->text = "Look here!\nand here";
    EXPECT_GT(a->boundingRect().height(), 1.8 * bounds.height()) << "a line break adds a line";

    // Empty text gives zero width, while the anchor still places the rectangle.
    a->text.clear();
    EXPECT_EQ(a->boundingRect().width(), 0);
}

// Every field is set to a distinct value first, so a field that copy skipped would show its
// default and fail the check.
TEST(Annotation, copyIsDistinctAndIndependent) {
    auto original = make(Tool::pen, 7, {1, 2}, {3, 4}, {{5, 6}, {7, 8}});
    original->text = "t";
    original->fontSize = 12;
    original->stepNumber = 9;
    const AnnotationRef twin = original->copy();
    ASSERT_NE(twin.get(), original.get());
    EXPECT_EQ(twin->type, original->type);
    EXPECT_EQ(twin->color, original->color);
    EXPECT_EQ(twin->lineWidth, 7);
    EXPECT_EQ(twin->start, QPointF(1, 2));
    EXPECT_EQ(twin->end, QPointF(3, 4));
    EXPECT_EQ(twin->points, original->points);
    EXPECT_EQ(twin->text, "t");
    EXPECT_EQ(twin->fontSize, 12);
    EXPECT_EQ(twin->stepNumber, 9);

    // Changing the twin's geometry, point list, text and colour must leave the original as it was,
    // so the two must not share the points vector or any other state.
    twin->translate({100, 100});
    twin->points.push_back({0, 0});
    twin->text = "changed";
    twin->color = Qt::blue;
    EXPECT_EQ(original->start, QPointF(1, 2));
    EXPECT_EQ(original->end, QPointF(3, 4));
    EXPECT_EQ(original->points, (std::vector<QPointF>{{5, 6}, {7, 8}}));
    EXPECT_EQ(original->text, "t");
    EXPECT_EQ(original->color, QColor(Qt::red));
}

// Every tool gets start, end and three points, and translate must shift all of them by (10, −20),
// even fields that tool does not draw.
TEST(Annotation, translateMovesEveryPointWhateverTheTool) {
    for (Tool tool : allTools) {
        auto a = make(tool, 2, {1, 2}, {3, 4}, {{5, 6}, {7, 8}, {9, 10}});
        a->translate({10, -20});
        EXPECT_EQ(a->start, QPointF(11, -18));
        EXPECT_EQ(a->end, QPointF(13, -16)) << "even a click-made mark moves its end";
        EXPECT_EQ(a->points, (std::vector<QPointF>{{15, -14}, {17, -12}, {19, -10}}));
    }
}

// Each tool's raw value equals its index in allTools, and toolFromRaw inverts that. 12 and −1 both
// give an empty optional instead of a tool.
TEST(Tool, rawValuesRoundTripAndOutOfRangeGivesNone) {
    for (std::size_t i = 0; i < allTools.size(); ++i) {
        EXPECT_EQ(static_cast<int>(allTools[i]), int(i));
        EXPECT_EQ(toolFromRaw(int(i)), allTools[i]);
    }
    EXPECT_FALSE(toolFromRaw(12).has_value());
    EXPECT_FALSE(toolFromRaw(-1).has_value());
}
