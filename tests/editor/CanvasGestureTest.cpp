// The canvas's gesture rules, driven through its image-space entry points.
#include "editor/AnnotationCanvasDelegate.h"
#include "editor/AnnotationCanvasView.h"
#include "support/Pixels.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Counts canvasDidChange notifications and text-entry handovers, keeping the last annotation and
// entry rectangle it was given.
struct RecordingDelegate : AnnotationCanvasDelegate {
    int changes = 0;
    int textEdits = 0;
    QRectF lastTextRect;
    AnnotationRef lastText;
    void canvasDidBeginTextEditing(const AnnotationRef& a, const QRectF& r) override {
        ++textEdits;
        lastText = a;
        lastTextRect = r;
    }
    void canvasDidChange(AnnotationCanvasView&) override { ++changes; }
};

// One scripted action. at is used only by pointer steps, withTool only by tool steps, and value
// only by width steps.
struct Step {
    enum Kind { tool, width, down, drag, up, undo, redo } kind;
    QPointF at{};
    Tool withTool = Tool::arrow;
    qreal value = 0;
};

Step use(Tool t) {
    return {Step::tool, {}, t};
}
// Tool::arrow is written only because aggregate initialisation reaches value after withTool; the
// tool is ignored for a width step.
Step width(qreal w) {
    return {Step::width, {}, Tool::arrow, w};
}
Step down(qreal x, qreal y) {
    return {Step::down, {x, y}};
}
Step drag(qreal x, qreal y) {
    return {Step::drag, {x, y}};
}
Step up() {
    return {Step::up};
}
Step undo() {
    return {Step::undo};
}
Step redo() {
    return {Step::redo};
}

// Replays the script in order through the canvas's image-space entry points, without any widget
// events. Points are passed straight through as image coordinates.
void play(AnnotationCanvasView& canvas, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::tool:
            canvas.setTool(s.withTool);
            break;
        case Step::width:
            canvas.setStrokeWidth(s.value);
            break;
        case Step::down:
            canvas.mouseDown(s.at);
            break;
        case Step::drag:
            canvas.mouseDragged(s.at);
            break;
        case Step::up:
            canvas.mouseUp();
            break;
        case Step::undo:
            canvas.undo();
            break;
        case Step::redo:
            canvas.redo();
            break;
        }
    }
}

// undoDepth and redoDepth are the history stack sizes after the script, and changes is the
// expected number of delegate notifications.
struct GestureCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Tool> marks; // expected list, bottom first
    std::size_t undoDepth;
    std::size_t redoDepth;
    int changes; // canvasDidChange calls
    friend void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }
};

// A rectangle dragged 50 × 40 from (x, y), with tool selection included so it can follow any other
// script.
std::vector<Step> rectangleAt(qreal x, qreal y) {
    return {use(Tool::rectangle), down(x, y), drag(x + 50, y + 40), up()};
}

std::vector<Step> concat(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

} // namespace

class Gestures : public testing::TestWithParam<GestureCase> {};

// The check that no draft is left runs after every script, including those whose gestures were
// dropped.
TEST_P(Gestures, produceTheExpectedMarksAndHistory) {
    AnnotationCanvasView canvas(filledImage(400, 300, Qt::white));
    canvas.resize(400, 300);
    RecordingDelegate delegate;
    canvas.setDelegate(&delegate);
    play(canvas, GetParam().steps);
    std::vector<Tool> kinds;
    for (const auto& a : canvas.annotations()) {
        kinds.push_back(a->type);
    }
    EXPECT_EQ(kinds, GetParam().marks);
    EXPECT_EQ(canvas.undoDepth(), GetParam().undoDepth);
    EXPECT_EQ(canvas.redoDepth(), GetParam().redoDepth);
    EXPECT_EQ(delegate.changes, GetParam().changes);
    EXPECT_FALSE(canvas.draft());
}

// Click-sized marks are kept or dropped by their bounds. At width 1, a rectangle click has 2 × 2
// bounds, and an arrow click at width 0.5 also has 2 × 2 bounds; both are dropped. A rectangle
// click with no width step is kept. A 2.5-wide, 10-high rectangle is kept, so one long side is
// enough. A select click without a drag and a crop gesture push no snapshot and send no
// notification. A move pushes one snapshot however many drags it has. In "newSnapshotEmptiesRedo",
// the second undo finds the stack empty and does not notify, which gives 3 changes.
INSTANTIATE_TEST_SUITE_P(
    Canvas, Gestures,
    testing::Values(
        GestureCase{"dragCommitsWithOneSnapshot", rectangleAt(10, 10), {Tool::rectangle}, 1, 0, 1},
        GestureCase{"penClickIsDropped", {use(Tool::pen), down(50, 50), up()}, {}, 0, 0, 0},
        GestureCase{"highlighterNeedsTwoPoints",
                    {use(Tool::highlighter), down(50, 50), drag(60, 50), up()},
                    {Tool::highlighter},
                    1,
                    0,
                    1},
        GestureCase{"rectangleClickAtWidth6IsKept",
                    {use(Tool::rectangle), down(50, 50), up()},
                    {Tool::rectangle},
                    1,
                    0,
                    1},
        GestureCase{"rectangleClickAtWidth1IsDropped",
                    {width(1), use(Tool::rectangle), down(50, 50), up()},
                    {},
                    0,
                    0,
                    0},
        GestureCase{"thinButTallIsKept", // 0.5 + 2 × 1 wide, 10 high
                    {width(1), use(Tool::rectangle), down(50, 50), drag(50.5, 58), up()},
                    {Tool::rectangle},
                    1,
                    0,
                    1},
        GestureCase{"arrowClickAtWidthHalfIsDropped",
                    {width(0.5), use(Tool::arrow), down(50, 50), up()},
                    {},
                    0,
                    0,
                    0},
        GestureCase{"clickOnMarkWithoutDragPushesNothing",
                    concat({rectangleAt(10, 10), {use(Tool::select), down(10, 10), up()}}),
                    {Tool::rectangle},
                    1,
                    0,
                    1},
        GestureCase{"moveOfAnyLengthPushesOneSnapshot",
                    concat({rectangleAt(10, 10),
                            {use(Tool::select), down(10, 10), drag(11, 10), drag(30, 30),
                             drag(90, 70), up()}}),
                    {Tool::rectangle},
                    2,
                    0,
                    2},
        GestureCase{"selectOnEmptySpaceDoesNothing",
                    concat({rectangleAt(10, 10),
                            {use(Tool::select), down(300, 250), drag(200, 200), up()}}),
                    {Tool::rectangle},
                    1,
                    0,
                    1},
        GestureCase{"clickMarksPushAndNotify",
                    {use(Tool::step), down(20, 20), up(), use(Tool::check), down(40, 40), up()},
                    {Tool::step, Tool::check},
                    2,
                    0,
                    2},
        GestureCase{"undoMovesOneSnapshotAcross",
                    concat({rectangleAt(10, 10), rectangleAt(100, 100), {undo()}}),
                    {Tool::rectangle},
                    1,
                    1,
                    3},
        GestureCase{"newSnapshotEmptiesRedo",
                    concat({rectangleAt(10, 10), {undo(), undo()}, rectangleAt(100, 100)}),
                    {Tool::rectangle},
                    1,
                    0,
                    3},
        GestureCase{"undoOnEmptyStackNotifiesNobody", {undo(), redo()}, {}, 0, 0, 0},
        GestureCase{"cropGesturePushesNothing",
                    {use(Tool::crop), down(10, 10), drag(100, 100), up()},
                    {},
                    0,
                    0,
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

// 101 commits against a cap of 100 drop the oldest snapshot, the empty canvas. Undoing as far as
// possible therefore stops with the first rectangle still shown, and 100 steps stay split between
// the two stacks.
TEST(CanvasHistory, capsAt100AndTheEmptyStartIsThenOutOfReach) {
    AnnotationCanvasView canvas(filledImage(400, 300, Qt::white));
    for (int i = 0; i < 101; ++i) {
        play(canvas, rectangleAt(i, i));
    }
    EXPECT_EQ(canvas.undoDepth(), 100u);
    for (int i = 0; i < 150; ++i) {
        canvas.undo();
    }
    EXPECT_EQ(canvas.annotations().size(), 1u);
    EXPECT_EQ(canvas.undoDepth() + canvas.redoDepth(), 100u);
}

// Each check click pushes one snapshot. After 3000 clicks only the last 100 can be undone, leaving
// 2900 marks.
TEST(CanvasHistory, thousandsOfStepsStayBounded) {
    AnnotationCanvasView canvas(filledImage(64, 64, Qt::white));
    canvas.setTool(Tool::check);
    for (int i = 0; i < 3000; ++i) {
        canvas.mouseDown({double(i % 64), double(i % 50)});
        canvas.mouseUp();
    }
    EXPECT_EQ(canvas.annotations().size(), 3000u);
    EXPECT_EQ(canvas.undoDepth(), 100u);
    for (int i = 0; i < 3000; ++i) {
        canvas.undo();
    }
    EXPECT_EQ(canvas.annotations().size(), 2900u);
}

// Moving the mark after its snapshot was taken must not change the snapshot. Undo shows start (10,
// 10), and redo brings back (110, 10).
TEST(CanvasHistory, snapshotsAreCopiesUntouchedByLaterEdits) {
    AnnotationCanvasView canvas(filledImage(400, 300, Qt::white));
    play(canvas, rectangleAt(10, 10));
    play(canvas, {use(Tool::select), down(10, 10), drag(110, 10), up()});
    canvas.undo();
    ASSERT_EQ(canvas.annotations().size(), 1u);
    EXPECT_EQ(canvas.annotations()[0]->start, QPointF(10, 10));
    canvas.redo();
    EXPECT_EQ(canvas.annotations()[0]->start, QPointF(110, 10));
}

// Steps 1, 2 and 3 are placed, then two undos remove 3 and 2. The next step is numbered 4, because
// undo does not roll the counter back.
TEST(CanvasSteps, counterIsNotRolledBackByUndo) {
    AnnotationCanvasView canvas(filledImage(400, 300, Qt::white));
    play(canvas, {use(Tool::step), down(10, 10), up(), down(30, 10), up(), down(50, 10), up(),
                  undo(), undo(), down(70, 10), up()});
    ASSERT_EQ(canvas.annotations().size(), 2u);
    EXPECT_EQ(canvas.annotations()[0]->stepNumber, 1);
    EXPECT_EQ(canvas.annotations()[1]->stepNumber, 4);
}

// Image bounds traced: the first rectangle, 100..200, grows by 6 to 94..206; the second, 150..300,
// grows to 144..306. At (160, 160) both are hit, and the later one is returned.
TEST(CanvasHitTest, laterMarkWinsAndTheMarginIsSixImagePixels) {
    // The view is half the image: 5 image pixels are 2.5 view points.
    AnnotationCanvasView canvas(filledImage(800, 600, Qt::white));
    canvas.resize(400, 300);
    ASSERT_DOUBLE_EQ(canvas.fit().scale(), 0.5);
    play(canvas, {use(Tool::rectangle), down(100, 100), drag(200, 200), up()}); // bounds 94..206
    play(canvas, {down(150, 150), drag(300, 300), up()});                       // overlaps, later
    const AnnotationRef lower = canvas.annotations()[0], upper = canvas.annotations()[1];
    EXPECT_EQ(canvas.hitTest({160, 160}), upper);
    EXPECT_EQ(canvas.hitTest({120, 120}), lower);

    // fit().toImage takes a view point with y up, so these points exercise the view-to-image scale
    // of 0.5.
    const auto viewHit = [&](QPointF viewPointYUp) {
        return canvas.hitTest(canvas.fit().toImage(viewPointYUp));
    };
    // Left edge of the lower mark's bounds: x 94 image = 47 view; margin reaches x 88 = 44 view.
    EXPECT_EQ(viewHit({47 - 2.5, 60}), lower);   // 5 image pixels out
    EXPECT_EQ(viewHit({47 - 3.5, 60}), nullptr); // 7 image pixels out
    // Max edges are outside: the bounds end at 306 + 6 = 312 image.
    EXPECT_EQ(canvas.hitTest({311.9, 200}), upper);
    EXPECT_EQ(canvas.hitTest({312, 200}), nullptr);
}

// Hovering is tracked only under the select tool. It clears when the pointer moves over empty
// space or leaves the view.
TEST(CanvasHover, outlinesOnlyUnderSelectAndFollowsThePointer) {
    AnnotationCanvasView canvas(filledImage(400, 300, Qt::white));
    play(canvas, rectangleAt(10, 10));
    canvas.mouseMoved({12, 12});
    EXPECT_EQ(canvas.hovered(), nullptr) << "no hover outside select";
    canvas.setTool(Tool::select);
    canvas.mouseMoved({12, 12});
    EXPECT_EQ(canvas.hovered(), canvas.annotations()[0]);
    canvas.mouseMoved({300, 250});
    EXPECT_EQ(canvas.hovered(), nullptr);
    canvas.mouseMoved({12, 12});
    canvas.mouseExited();
    EXPECT_EQ(canvas.hovered(), nullptr);
}

// The hover outline as drawn on screen: 2 view points wide, dashes of 6 points with gaps of 4,
// flat ends, whatever the zoom.
class HoverOutline : public testing::TestWithParam<qreal> {};

// The view is sized to the image times s, so one image pixel spans s view points, while the dash
// pattern must measure the same in widget pixels at every s.
TEST_P(HoverOutline, isDashedSixOnFourOffInViewPoints) {
    const qreal s = GetParam();
    AnnotationCanvasView canvas(filledImage(200, 160, Qt::white));
    canvas.resize(qRound(200 * s), qRound(160 * s));
    play(canvas,
         concat({{use(Tool::rectangle), down(40, 40), drag(140, 100), up()}, {use(Tool::select)}}));
    canvas.mouseMoved({90, 70});
    ASSERT_EQ(canvas.hovered(), canvas.annotations()[0]);
    QImage shot(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    canvas.render(&shot);

    // Bounds (34, 34, 112, 72) grown by 4: the outline's lower edge runs along image y = 30, and
    // its dashes start at the corner, x = 30. One widget row inside the stroke:
    const int row = shot.height() - qRound(30 * s) - 1;
    // The blue test tells the outline apart from both the white background and the red rectangle
    // stroke.
    const auto isBlue = [&](int x) {
        const QRgb p = shot.pixel(x, row);
        return qBlue(p) > 180 && qRed(p) < 150;
    };
    // Consecutive pixels of the same kind are merged into one run, so dashes and gaps can be
    // measured by their lengths.
    std::vector<std::pair<bool, int>> runs;                  // (blue, length) from left to right
    // The scan stops at 140 s, short of the far corner at 150 s, so only the straight part of the
    // lower edge is measured.
    for (int x = qRound(30 * s); x < qRound(140 * s); ++x) { // clear of the far corner
        if (runs.empty() || runs.back().first != isBlue(x)) {
            runs.push_back({isBlue(x), 0});
        }
        ++runs.back().second;
    }
    ASSERT_GE(runs.size(), 6u);
    EXPECT_TRUE(runs.front().first) << "the first dash starts at the corner";
    // Every run except the last must be exactly 6 (dash) or 4 (gap) pixels long; the last one may
    // be cut short by the end of the scan.
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) { // the last run may be cut short
        EXPECT_EQ(runs[i].second, runs[i].first ? 6 : 4)
            << (runs[i].first ? "dash " : "gap ") << i << " at scale " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, HoverOutline, testing::Values(1.0, 0.5, 2.0));

// In a 1200 × 300 view, the 400 × 300 image fits at scale 1 and is centred with (1200 − 400) / 2 =
// 400 on each side. Widget (100, 50) maps to image x 100 − 400 = −300 and y 300 − 50 = 250, a
// point left outside the image rather than clamped. toViewRect shifts a negative-sized rectangle
// by the offset without normalising it.
TEST(CanvasFit, widerViewHasEqualSideMarginsAndMarginPressesStayUnclamped) {
    AnnotationCanvasView canvas(filledImage(400, 300, Qt::white));
    canvas.resize(1200, 300);
    const FitTransform f = canvas.fit();
    EXPECT_DOUBLE_EQ(f.scale(), 1);
    EXPECT_EQ(f.offset(), QPointF(400, 0));
    EXPECT_EQ(canvas.imagePointAt({100, 50}), QPointF(-300, 250)); // widget y down
    EXPECT_EQ(canvas.imagePointAt({1150, 299}), QPointF(750, 1));
    EXPECT_EQ(f.toViewRect(QRectF(10, 20, -5, -6)), QRectF(410, 20, -5, -6));
}

// At scale 0.5, image (100, 200) sits at view (50, 100). The entry rectangle is 240 wide and 40 ×
// 0.5 + 8 = 28 high for the 40-point font. Placing the text pushes a snapshot but sends no change
// notification.
TEST(CanvasText, placingHandsOverTheEntryRectangleAndBlankTextRemovesTheMark) {
    AnnotationCanvasView canvas(filledImage(800, 600, Qt::white));
    canvas.resize(400, 300); // scale 0.5
    RecordingDelegate delegate;
    canvas.setDelegate(&delegate);
    canvas.setTool(Tool::text);
    canvas.mouseDown({100, 200});
    ASSERT_EQ(delegate.textEdits, 1);
    EXPECT_EQ(delegate.changes, 0);
    EXPECT_EQ(delegate.lastTextRect, QRectF(50, 100, 240, 40 * 0.5 + 8));
    EXPECT_EQ(delegate.lastText->fontSize, 40);
    EXPECT_EQ(canvas.undoDepth(), 1u);

    // Text of only spaces and line breaks removes the mark and notifies once. Undo then returns to
    // the snapshot from before placing, which also has no marks.
    canvas.finishText(delegate.lastText, "   \n ");
    EXPECT_TRUE(canvas.annotations().empty());
    EXPECT_EQ(delegate.changes, 1);
    canvas.undo(); // the placing snapshot equals what is shown now
    EXPECT_TRUE(canvas.annotations().empty());

    // Non-blank text is stored with its surrounding spaces. Those spaces make its bounds wider
    // than those of the bare "hi".
    canvas.mouseDown({100, 200});
    const AnnotationRef typed = delegate.lastText;
    canvas.finishText(typed, "  hi  ");
    ASSERT_EQ(canvas.annotations().size(), 1u);
    EXPECT_EQ(typed->text, "  hi  ");
    auto bare = typed->copy();
    bare->text = "hi";
    EXPECT_GT(typed->boundingRect().width(), bare->boundingRect().width());
}

namespace {

// A 1000 × 800 image whose pixel at column x, row y (from the top) encodes both.
QImage coordinateImage() {
    // Red holds x mod 256, green holds y mod 256, and blue packs the quotients x / 256 × 16 + y /
    // 256, so any pixel identifies its column and row. For example, (110, 779) is (110, 11, 3).
    QImage image(1000, 800, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 1000; ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
        }
    }
    return image;
}

} // namespace

// The crop spans image x 10.4..110.6 and y 20.6..71.1 with y up. The whole pixels covering it are
// columns 10..110 and, counted from the top of 800 rows, rows 728..779, so the crop yields 101 ×
// 52 pixels. The fractional extent 100.2 × 50.5 is kept, and the export at that extent is 100 ×
// 50.
TEST(CanvasCrop, fractionalRectangleTakesWholePixelsAndKeepsItsSize) {
    AnnotationCanvasView canvas(coordinateImage());
    canvas.setTool(Tool::crop);
    canvas.mouseDown({10.4, 20.6});
    canvas.mouseDragged({10.4 + 100.2, 20.6 + 50.5});
    canvas.mouseUp();
    canvas.applyCrop();
    EXPECT_EQ(canvas.imagePixelSize(), QSizeF(100.2, 50.5));
    const QImage& base = canvas.document().baseImage();
    ASSERT_EQ(base.size(), QSize(101, 52)); // columns 10..110, rows 728..779
    EXPECT_EQ(base.pixel(0, 0), qRgb(10, 728 % 256, 728 / 256));
    EXPECT_EQ(base.pixel(100, 51), qRgb(110, 779 % 256, 779 / 256));
    EXPECT_EQ(canvas.renderRep()->size(), QSize(100, 50));
    EXPECT_EQ(canvas.tool(), Tool::select);
    EXPECT_FALSE(canvas.cropRect().has_value());
    EXPECT_EQ(canvas.undoDepth(), 1u);
}

struct CropCase {
    const char* name;
    QPointF from, to;
    bool applied;
    friend void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }
};

class CropSizes : public testing::TestWithParam<CropCase> {};

// A side of 4 or less cancels the crop: 4 wide or 4 high is ignored, and 4.5 is applied. An
// ignored crop keeps its rectangle, leaves the size unchanged and pushes no snapshot.
TEST_P(CropSizes, rectanglesOf4OrLessAreIgnored) {
    AnnotationCanvasView canvas(noiseImage(300, 200));
    canvas.setTool(Tool::crop);
    canvas.mouseDown(GetParam().from);
    canvas.mouseDragged(GetParam().to);
    canvas.mouseUp();
    canvas.applyCrop();
    EXPECT_EQ(canvas.cropRect().has_value(), !GetParam().applied);
    EXPECT_EQ(canvas.imagePixelSize() != QSizeF(300, 200), GetParam().applied);
    EXPECT_EQ(canvas.undoDepth(), GetParam().applied ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Canvas, CropSizes,
                         testing::Values(CropCase{"fourWide", {10, 10}, {14, 110}, false},
                                         CropCase{"fourAndAHalfWide", {10, 10}, {14.5, 110}, true},
                                         CropCase{
                                             "fourHighDraggedDown", {10, 110}, {110, 106}, false},
                                         CropCase{"zero", {10, 10}, {10, 10}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each crop starts from a fresh canvas with the same arrow and blur, so only the drag direction
// differs. Applying the crop draws the marks into the new base image and empties the mark list.
TEST(CanvasCrop, dragDirectionDoesNotMatterAndMarksBecomePixels) {
    const QImage source = noiseImage(300, 200);
    const auto cropped = [&](QPointF from, QPointF to) {
        auto canvas = std::make_unique<AnnotationCanvasView>(source);
        play(*canvas, {use(Tool::arrow), down(20, 20), drag(120, 120), up(), use(Tool::blur),
                       down(100, 30), drag(200, 90), up()});
        play(*canvas, {use(Tool::crop), down(from.x(), from.y()), drag(to.x(), to.y()), up()});
        canvas->applyCrop();
        return canvas;
    };
    auto forward = cropped({10, 10}, {250, 150});
    auto backward = cropped({250, 150}, {10, 10});
    EXPECT_EQ(forward->document().baseImage(), backward->document().baseImage());
    EXPECT_TRUE(forward->annotations().empty());
    // The arrow is now part of the pixels: a red pixel on its shaft.
    const QImage& base = forward->document().baseImage();
    // The arrow's shaft passes through image (70, 70); the crop starts at (10, 10), so the same
    // point is read at (60, 60) in the cropped base.
    const QRgb shaft = pixelAt(base, 70 - 10, 70 - 10);
    EXPECT_GT(qRed(shaft), 200);
    EXPECT_LT(qGreen(shaft), 100);
    // The new pixellated copy is made from the cropped, marked image.
    EXPECT_EQ(forward->document().blurredImage().cells(),
              CanvasDocument::makeBlurred(base).cells());
    // Undo brings the marks back over the picture they were drawn on.
    forward->undo();
    // One undo must restore both marks and the full 300 × 200 size together.
    EXPECT_EQ(forward->annotations().size(), 2u);
    EXPECT_EQ(forward->imagePixelSize(), QSizeF(300, 200));
}

// A crop pressed or dragged in the margin around the image is held to the image's edges, as
// image editors do: no transparent strip in the result.
struct MarginCropCase {
    const char* name;
    QPointF from, to;
    QRectF expected; // normalised
    friend void PrintTo(const MarginCropCase& c, std::ostream* os) { *os << c.name; }
};

class MarginCrops : public testing::TestWithParam<MarginCropCase> {};

// Every exported pixel must be the image's blue. A pixel from outside the image would show as
// transparent and fail the check.
TEST_P(MarginCrops, stayInsideTheImage) {
    AnnotationCanvasView canvas(filledImage(100, 80, Qt::blue));
    play(canvas, {use(Tool::crop), down(GetParam().from.x(), GetParam().from.y()),
                  drag(GetParam().to.x(), GetParam().to.y()), up()});
    ASSERT_TRUE(canvas.cropRect().has_value());
    EXPECT_EQ(canvas.cropRect()->normalized(), GetParam().expected);
    canvas.applyCrop();
    EXPECT_EQ(canvas.imagePixelSize(), GetParam().expected.size());
    const QImage out = *canvas.renderRep();
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            ASSERT_EQ(out.pixel(x, y), qRgb(0, 0, 255)) << x << "," << y;
        }
    }
}

// Clamping traced: the drag from (−50, 40) to (60, 120) is held to x 0..60 and y 40..80, giving
// (0, 40, 60, 40).
INSTANTIATE_TEST_SUITE_P(
    Canvas, MarginCrops,
    testing::Values(MarginCropCase{"pressLeftDragAbove", {-50, 40}, {60, 120}, {0, 40, 60, 40}},
                    MarginCropCase{
                        "pressAboveRightDragBelowLeft", {130, 95}, {-20, -30}, {0, 0, 100, 80}},
                    MarginCropCase{"insideToBelow", {20, 50}, {70, -10}, {20, 0, 50, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

// A rectangle entirely outside the image clamps to nothing. The crop then changes nothing and
// pushes no snapshot, but the rectangle stays set.
TEST(CanvasCrop, rectangleWhollyOutsideTheImageIsEmptyAndChangesNothing) {
    AnnotationCanvasView canvas(filledImage(100, 80, Qt::blue));
    play(canvas, {use(Tool::crop), down(200, 200), drag(300, 300), up()});
    canvas.applyCrop();
    EXPECT_EQ(canvas.imagePixelSize(), QSizeF(100, 80));
    EXPECT_TRUE(canvas.cropRect().has_value());
    EXPECT_EQ(canvas.undoDepth(), 0u);
}

// A rectangle set directly is also cut to the image: (−5, 10, 300, 50) becomes 100 × 50 starting
// at x 0.
TEST(CanvasCrop, rectangleSetPastTheImageIsCutToIt) {
    AnnotationCanvasView canvas(filledImage(100, 80, Qt::blue));
    canvas.setCropRect(QRectF(-5, 10, 300, 50));
    canvas.applyCrop();
    EXPECT_EQ(canvas.imagePixelSize(), QSizeF(100, 50));
    EXPECT_EQ(canvas.renderRep()->pixel(0, 0), qRgb(0, 0, 255));
}

// Undo of a crop gives back the picture and the marks exactly as they were; redo crops again.
TEST(CanvasCrop, undoRestoresThePictureAndItsMarksAndRedoCropsAgain) {
    const QImage source = noiseImage(300, 200);
    AnnotationCanvasView canvas(source);
    play(canvas, {use(Tool::arrow), down(20, 20), drag(120, 120), up(), use(Tool::blur),
                  down(100, 30), drag(200, 90), up()});
    const QImage before = *canvas.renderRep();
    play(canvas, {use(Tool::crop), down(10, 10), drag(250, 150), up()});
    canvas.applyCrop();
    const QImage cropped = canvas.document().baseImage();
    ASSERT_EQ(cropped.size(), QSize(240, 140));

    for (int round = 0; round < 2; ++round) {
        canvas.undo();
        EXPECT_EQ(canvas.imagePixelSize(), QSizeF(300, 200));
        EXPECT_EQ(canvas.document().baseImage(), source);
        ASSERT_EQ(canvas.annotations().size(), 2u);
        EXPECT_EQ(canvas.annotations()[0]->type, Tool::arrow);
        EXPECT_EQ(canvas.annotations()[0]->start, QPointF(20, 20));
        EXPECT_EQ(canvas.annotations()[1]->end, QPointF(200, 90));
        EXPECT_EQ(*canvas.renderRep(), before);

        canvas.redo();
        EXPECT_EQ(canvas.imagePixelSize(), QSizeF(240, 140));
        EXPECT_EQ(canvas.document().baseImage(), cropped);
        EXPECT_TRUE(canvas.annotations().empty());
    }
}

// One rectangle, the crop, and then 100 rectangles make 102 snapshots. The cap drops the two
// oldest, so full undo stops at the cropped 200 × 150 picture, which has no marks.
TEST(CanvasCrop, historyStaysCappedAt100AcrossACrop) {
    AnnotationCanvasView canvas(noiseImage(300, 200));
    play(canvas, rectangleAt(10, 10));
    play(canvas, {use(Tool::crop), down(0, 0), drag(200, 150), up()});
    canvas.applyCrop();
    for (int i = 0; i < 100; ++i) {
        play(canvas, rectangleAt(i, i));
    }
    EXPECT_EQ(canvas.undoDepth(), 100u);
    for (int i = 0; i < 150; ++i) {
        canvas.undo();
    }
    EXPECT_EQ(canvas.undoDepth() + canvas.redoDepth(), 100u);
    EXPECT_EQ(canvas.imagePixelSize(), QSizeF(200, 150)) << "the crop's own step was dropped";
    EXPECT_TRUE(canvas.annotations().empty());
}

struct ExtremeImage {
    const char* name;
    QSize size;
    friend void PrintTo(const ExtremeImage& c, std::ostream* os) { *os << c.name; }
};

class ExtremeImages : public testing::TestWithParam<ExtremeImage> {};

// Every tool drags from 20% to 70% and 90% of the image. Then the canvas is painted, cropped with
// a rectangle 5 pixels past every edge, painted again and exported. The only checks are that
// nothing fails and that an export is produced.
TEST_P(ExtremeImages, gesturesPaintingAndCropDoNotFail) {
    const QSize size = GetParam().size;
    AnnotationCanvasView canvas(noiseImage(size.width(), size.height()));
    canvas.resize(1300, 800);
    const qreal w = size.width(), h = size.height();
    for (Tool tool : allTools) {
        canvas.setTool(tool);
        canvas.mouseDown({w * 0.2, h * 0.2});
        canvas.mouseDragged({w * 0.7, h * 0.9});
        canvas.mouseUp();
    }
    QImage screen(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&screen);
    canvas.setCropRect(QRectF(-5, -5, w + 10, h + 10));
    canvas.applyCrop();
    canvas.render(&screen);
    EXPECT_TRUE(canvas.renderRep().has_value());
}

INSTANTIATE_TEST_SUITE_P(Canvas, ExtremeImages,
                         testing::Values(ExtremeImage{"onePixel", {1, 1}},
                                         ExtremeImage{"veryWide", {20000, 300}}),
                         [](const auto& info) { return std::string(info.param.name); });
