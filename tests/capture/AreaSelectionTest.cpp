/*
 * Checks the area selection at two levels. Pure checks drive a SelectionView directly: gesture
 * geometry, the size label and where it sits, and the dimmed copy of the frozen image. Live checks
 * run an AreaSelectionController on an X display, move the real pointer and keyboard through
 * xdotool, and read back the root window's pixels; these skip when DISPLAY is empty. Each live
 * test calls begin, waits until the first overlay window is visible and settles, then drives input
 * and waits for the result callback, where a result with no rect is a cancel. Global result
 * rectangles are y-up, so a drag's lower row y becomes screen height minus y.
 */
#include "capture/AreaSelectionController.h"
#include "capture/CaptureManager.h"
#include "platform/SystemPalette.h"
#include "support/Desktop.h"
#include "support/EventLoop.h"
#include "support/InputGrabs.h"
#include "support/PatternWindow.h"
#include "support/Pixels.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// One gesture case: press at from, drag to to, then release, in the view's own coordinates. result
// is the expected global rectangle, or nullopt for a cancel, and PrintTo gives gtest the case
// name.
struct Drag {
    const char* name;
    QPointF from, to;
    std::optional<QRectF> result; // global
    friend void PrintTo(const Drag& c, std::ostream* os) { *os << c.name; }
};

// The view adds this frame's origin (1512, −200) to its local points, so a press at (88, 200)
// lands at global (1600, 0). Scale 1 keeps points and pixels equal.
ScreenInfo secondScreen() {
    ScreenInfo info;
    info.frame = QRectF(1512, -200, 1920, 1080);
    info.scale = 1;
    info.name = "RIGHT";
    return info;
}

} // namespace

class SelectionGestures : public testing::TestWithParam<Drag> {};

// The view gets an empty frozen image, so only geometry is checked. The callback must have run by
// the release, and a screen comes back only when a rect does.
TEST_P(SelectionGestures, reportAGlobalRectangleOrCancel) {
    SelectionView view(QGuiApplication::primaryScreen(), secondScreen(), QImage());
    std::optional<SelectionView::Result> got;
    view.onFinish = [&](const SelectionView::Result& r) { got = r; };
    view.pressAt(GetParam().from);
    view.dragTo(GetParam().to);
    view.release();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->rect, GetParam().result);
    EXPECT_EQ(got->screen.has_value(), GetParam().result.has_value());
}

// A 3-wide drag cancels but 3.5 by 4 succeeds. Direction does not matter: (200,100) to (50,300)
// takes the corner (50,100), which gives (1562, −100) with size 150 × 200. Past the edge, 1900 +
// 1512 = 3412 stays as is, 200 wide, though the frame is 1920.
INSTANTIATE_TEST_SUITE_P(
    Overlay, SelectionGestures,
    testing::Values(
        Drag{"clickCancels", {100, 100}, {100, 100}, std::nullopt},
        Drag{"threeWideCancels", {100, 100}, {103, 200}, std::nullopt},
        Drag{"threeAndAHalfByFourSucceeds", {88, 200}, {91.5, 204}, QRectF(1600, 0, 3.5, 4)},
        Drag{"upLeftDrag", {200, 100}, {50, 300}, QRectF(1562, -100, 150, 200)},
        Drag{"downRightDrag", {50, 300}, {200, 100}, QRectF(1562, -100, 150, 200)},
        Drag{"pastTheEdgeIsNotClamped", {1900, 10}, {2100, 100}, QRectF(3412, -190, 200, 90)}),
    [](const auto& info) { return std::string(info.param.name); });

// The label truncates, so 300.9 × 150.2 reads 300 × 150. labelBox works in y-up points, where y is
// a rect's lower edge. With room, the box's top lies 10 under the selection's lower edge: 500 − 10
// − 21 = 469. Text of 60.2 × 15 becomes a 73 × 21 box, and x 10.5 drops to 10. In the low case, 20
// − 10 − 21 = −11, so y is held at 4.
TEST(SelectionLabel, readsPointsAndStaysFourAboveTheBottom) {
    EXPECT_EQ(SelectionView::sizeLabel(QRectF(0, 0, 300.9, 150.2)),
              QString::fromUtf8("300 \u00D7 150"));
    const QRectF high = SelectionView::labelBox(QRectF(10.5, 500, 300, 150), QSizeF(60.2, 15));
    EXPECT_EQ(high, QRectF(10, 469, 73, 21)); // 500 - 15 - 16 = 469
    const QRectF low = SelectionView::labelBox(QRectF(10, 20, 300, 150), QSizeF(60, 15));
    EXPECT_EQ(low.y(), 4);
}

namespace {

// The overlay's shaded copy: every channel of every pixel times 184/255, rounded as the painter
// rounds it, and opaque, for widths that leave a few pixels after the last whole block of four
// and for an image that is not RGB32.
TEST(SelectionShade, darkensEveryChannelExactlyAndStaysOpaque) {
    // Widths 1, 3, 5, 17 and 1921 leave one to three pixels past the last block of four, 4 leaves
    // none, and ARGB32 adds a second format.
    for (const int width : {1, 3, 4, 5, 17, 1921}) {
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
            QImage frozen(width, 7, format);
            for (int y = 0; y < frozen.height(); ++y) {
                for (int x = 0; x < width; ++x) {
                    // The multipliers scatter red and green so neighbouring pixels differ; blue
                    // changes only by row.
                    const unsigned v = unsigned(x * 7919 + y * 104729);
                    frozen.setPixel(x, y,
                                    qRgb(int(v % 256), int((v >> 8) % 256), int(y * 40 % 256)));
                }
            }
            const QImage shaded = SelectionView::dimmed(frozen);
            ASSERT_EQ(shaded.size(), frozen.size());
            // A 32-bit RGB copy lets each scan line be read as QRgb values whatever the input
            // format.
            const QImage opaque = frozen.convertToFormat(QImage::Format_RGB32);
            int wrong = 0;
            for (int y = 0; y < frozen.height(); ++y) {
                const QRgb* in = reinterpret_cast<const QRgb*>(opaque.constScanLine(y));
                const QRgb* out = reinterpret_cast<const QRgb*>(shaded.constScanLine(y));
                for (int x = 0; x < width; ++x) {
                    // For example, 255 becomes 184 and 128 gives 92.36, which rounds to 92. qRgb
                    // sets alpha 255, so a translucent output pixel also counts as wrong.
                    const auto dark = [](int c) { return int(std::lround(c * 184 / 255.0)); };
                    // Counting mismatches instead of asserting each pixel keeps a failure to one
                    // message per width and format.
                    wrong +=
                        out[x] != qRgb(dark(qRed(in[x])), dark(qGreen(in[x])), dark(qBlue(in[x])));
                }
            }
            EXPECT_EQ(wrong, 0) << "width " << width << ", format " << int(format);
        }
    }
}

// Runs selections on a live X display; every test is skipped when DISPLAY is empty.
class LiveSelection : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
        }
    }
    // Begins a selection and waits until its overlays are on screen.
    void begin() {
        // The callback keeps the latest result and counts calls, so a second report shows up as
        // calls above 1.
        controller.begin([this](const SelectionView::Result& r) {
            result = r;
            ++calls;
        });
        // Input sent before the overlay is mapped would go to other windows, so this waits for the
        // first overlay to be visible, then gives it 150 ms to paint.
        ASSERT_TRUE(runEventLoopUntil([&] {
            return !controller.windows().empty() && controller.windows().front() &&
                   controller.windows().front()->isVisible();
        }));
        QTest::qWait(150);
    }
    // Tests reset result before each begin, so this waits, up to its 5000 limit, for a fresh
    // callback.
    bool finished() {
        return runEventLoopUntil([&] { return result.has_value(); }, 5000);
    }

    AreaSelectionController controller;
    std::optional<SelectionView::Result> result;
    int calls = 0;
};

// The overlay windows the X server shows.
QString visibleOverlays() {
    // xdotool prints one id per visible window whose name matches the overlay's title exactly; the
    // trimmed text is empty when none shows.
    return QString::fromUtf8(
               Desktop::xdotool({"search", "--onlyvisible", "--name", "^Pictavo Selection$"}))
        .trimmed();
}

} // namespace

// The pattern window under the drag shows that the frozen image is the screen as it was. The drag
// from (400,300) to (600,400) becomes y = height − 400 in y-up points, and cutting it out gives
// 200 × 100, red near the top left and green near the bottom right.
TEST_F(LiveSelection, aRealDragSelectsExactlyThePixelsUnderIt) {
    PatternWindow pattern;
    pattern.setGeometry(400, 300, 200, 100);
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(150);
    begin();
    Desktop::drag(QPoint(400, 300), QPoint(600, 400));
    ASSERT_TRUE(finished());
    ASSERT_TRUE(result->rect.has_value());
    const qreal bottom = QGuiApplication::primaryScreen()->geometry().height();
    EXPECT_EQ(*result->rect, QRectF(400, bottom - 400, 200, 100));
    // The overlays are closed once the result is reported.
    EXPECT_TRUE(controller.windows().empty());
    const QImage area = CaptureManager::cut(result->frozen, *result->rect, *result->screen);
    ASSERT_EQ(area.size(), QSize(200, 100));
    EXPECT_EQ(area.pixel(10, 10), PatternWindow::red);
    EXPECT_EQ(area.pixel(190, 90), PatternWindow::green);
}

// Three ways to cancel. result is reset between them so each finished waits for its own callback.
TEST_F(LiveSelection, escapeRightClickAndATinyDragCancel) {
    begin();
    Desktop::xdotool({"key", "Escape"});
    ASSERT_TRUE(finished());
    EXPECT_FALSE(result->rect.has_value());

    result.reset();
    begin();
    // A right click with no drag.
    Desktop::xdotool({"mousemove", "--sync", "500", "500", "click", "3"});
    ASSERT_TRUE(finished());
    EXPECT_FALSE(result->rect.has_value());

    result.reset();
    begin();
    // 3 pixels wide cancels here too, though the drag is 100 tall.
    Desktop::drag(QPoint(500, 500), QPoint(503, 600));
    ASSERT_TRUE(finished());
    EXPECT_FALSE(result->rect.has_value());
}

// Once a second begin replaces the first, the first callback must never run; Escape ends only the
// second.
TEST_F(LiveSelection, aSecondBeginDropsTheFirstCallback) {
    int firstCalls = 0;
    controller.begin([&](const SelectionView::Result&) { ++firstCalls; });
    begin();
    Desktop::xdotool({"key", "Escape"});
    ASSERT_TRUE(finished());
    EXPECT_EQ(firstCalls, 0);
}

TEST_F(LiveSelection, escapeInTheMiddleOfADragCancelsClosesTheOverlaysAndLetsGoOfTheInput) {
    begin();
    // The button stays down after the moves, so the drag is still under way when Escape arrives.
    Desktop::xdotool({"mousemove", "--sync", "400", "300", "mousedown", "1", "mousemove", "--sync",
                      "500", "350", "mousemove", "--sync", "600", "420"});
    // A width of 600 − 400 = 200 shows the view has taken the last move.
    ASSERT_TRUE(runEventLoopUntil([&] {
        const auto& views = controller.windows();
        return !views.empty() && views.front() && views.front()->currentRect().width() == 200;
    })) << "the drag is under way";
    Desktop::key("Escape");
    ASSERT_TRUE(finished());
    EXPECT_FALSE(result->rect.has_value()) << "nothing selected";
    EXPECT_FALSE(result->screen.has_value());
    EXPECT_TRUE(controller.windows().empty());
    // Releasing after the cancel must not report again: calls stays 1, no overlay stays visible,
    // and the grabs are let go.
    Desktop::xdotool({"mouseup", "1"});
    QTest::qWait(200);
    EXPECT_EQ(calls, 1) << "the release after the cancel reports nothing";
    EXPECT_EQ(visibleOverlays(), QString());
    EXPECT_TRUE(pointerAndKeyboardAreFree());
}

namespace {

// Every pixel differs from its neighbours, so a dimming or a hole one pixel off shows.
class NoiseWindow : public QWidget {
public:
    // Frameless and bypassing the window manager, so it sits at 0,0 over the whole 1920 × 1080
    // desktop with no decorations.
    NoiseWindow()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint),
          noise_(noiseImage(1920, 1080, 7)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, noise_); }

private:
    QImage noise_;
};

// Each channel times f, rounded, fully opaque. Black at alpha 0.28 leaves 0.72, so a channel of
// 100 becomes 72.
QRgb scaled(QRgb c, qreal f) {
    return qRgb(qRound(qRed(c) * f), qRound(qGreen(c) * f), qRound(qBlue(c) * f));
}

// Paints top over under at the given coverage, per channel. At 0.75, a top of 0 over 200 gives
// round(50) = 50.
QRgb blend(QColor top, qreal coverage, QRgb under) {
    const auto mix = [&](int a, int b) { return qRound(a * coverage + b * (1 - coverage)); };
    return qRgb(mix(top.red(), qRed(under)), mix(top.green(), qGreen(under)),
                mix(top.blue(), qBlue(under)));
}

// Saves the image as a PNG in a temporary directory that is removed on return, then runs tesseract
// on a single line (psm 7) in English. Returns its trimmed stdout, or empty if it does not finish
// within 60000 ms.
QString ocr(const QImage& image) {
    QTemporaryDir dir;
    const QString path = dir.filePath("label.png");
    image.save(path);
    QProcess tesseract;
    tesseract.start("tesseract", {path, "stdout", "--psm", "7", "-l", "eng"});
    if (!tesseract.waitForFinished(60000)) {
        return {};
    }
    return QString::fromUtf8(tesseract.readAllStandardOutput()).trimmed();
}

// One label position case. The test reads boxTop when it is 0 or more, and otherwise boxEnd; the
// other is −1 and gets measured. width and height are the text the OCR must find.
struct LabelPlacement {
    const char* name;
    QPoint from, to; // the drag, in device pixels of the 1920 x 1080 desktop, y down
    int boxTop;      // the label box's first row, when the selection leaves room below it
    int boxEnd;      // the row under the box, when it is kept off the screen's bottom edge
    const char* width;
    const char* height;
    friend void PrintTo(const LabelPlacement& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class OverlayPixels : public testing::TestWithParam<LabelPlacement> {};

// What the X server shows during a drag: the screen as it was, dimmed by black at alpha 0.28;
// the selection clear, showing exactly those pixels; a blue outline 1.5 points wide on its edge;
// and under it the size in points, white 12-pixel text in a rounded box of black at alpha 0.75.
TEST_P(OverlayPixels, showTheFrozenScreenDimmedWithTheSelectionClearOutlinedAndLabelled) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
    }
    const LabelPlacement& c = GetParam();
    NoiseWindow noise;
    noise.setGeometry(0, 0, 1920, 1080);
    noise.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&noise));
    QTest::qWait(200);
    // The reference: the noise on screen before any overlay, against which dimming and clearness
    // are judged.
    const QImage before = Desktop::rootPixels();
    ASSERT_EQ(before.size(), QSize(1920, 1080));

    AreaSelectionController controller;
    std::optional<SelectionView::Result> result;
    controller.begin([&](const SelectionView::Result& r) { result = r; });
    ASSERT_TRUE(runEventLoopUntil([&] {
        return !controller.windows().empty() && controller.windows().front() &&
               controller.windows().front()->isVisible();
    }));
    QTest::qWait(150);
    // A middle step makes this a real drag. The button stays down, so the overlay still shows the
    // selection when it is captured.
    const QPoint middle = (c.from + c.to) / 2;
    Desktop::xdotool({"mousemove", "--sync", QString::number(c.from.x()),
                      QString::number(c.from.y()), "mousedown", "1", "mousemove", "--sync",
                      QString::number(middle.x()), QString::number(middle.y()), "mousemove",
                      "--sync", QString::number(c.to.x()), QString::number(c.to.y())});
    // Covers columns from.x to to.x − 1 and rows from.y to to.y − 1, for example 400..599 and
    // 300..399.
    const QRect selection(c.from, QSize(c.to.x() - c.from.x(), c.to.y() - c.from.y()));
    ASSERT_TRUE(runEventLoopUntil([&] {
        const auto& views = controller.windows();
        return !views.empty() && views.front() &&
               views.front()->currentRect().size() == QSizeF(selection.size());
    }));
    QTest::qWait(200); // painted and on the screen
    const QImage after = Desktop::rootPixels();
    // Escape comes first, so the release that frees the button cannot complete a selection.
    Desktop::key("Escape");
    Desktop::xdotool({"mouseup", "1"});
    ASSERT_TRUE(runEventLoopUntil([&] { return result.has_value(); }));
    ASSERT_EQ(after.size(), before.size());

    // What lies beneath the label: the frozen pixel inside the selection, or the dimmed one
    // outside.
    const auto under = [&](int x, int y) {
        return selection.contains(x, y) ? before.pixel(x, y) : scaled(before.pixel(x, y), 0.72);
    };
    // Black at 0.75 leaves a quarter of what is beneath, within 2.
    const auto isBox = [&](int x, int y) {
        return near(after.pixel(x, y), scaled(under(x, y), 0.25), 2);
    };

    // The label box: its left edge is the selection's; one of its ends is pinned by the case.
    // Its edges are measured 5 pixels in, past the rounding of its corners, short of the text.
    const int left = selection.left(), column = left + 5;
    // In the hanging case the selection's rows end at 399, the box starts at 410 and the scan goes
    // down to find end. In the kept case end is 1076 = 1080 − 4 and the scan goes up.
    int top = c.boxTop, end = c.boxEnd;
    if (top >= 0) {
        EXPECT_FALSE(isBox(column, top - 1));
        for (end = top; end < 1080 && isBox(column, end);) {
            ++end;
        }
    } else {
        EXPECT_FALSE(isBox(column, end));
        for (top = end; top > 0 && isBox(column, top - 1);) {
            --top;
        }
    }
    ASSERT_TRUE(isBox(column, top)) << "no label box where it belongs";
    const int boxHeight = end - top;
    EXPECT_GE(boxHeight, 18) << "a 12-pixel line and 3 pixels above and below it";
    EXPECT_LE(boxHeight, 22);
    const int row = top + boxHeight / 2;
    // left + 150 is past a label of these sizes and still short of the narrower selection's right
    // outline at left + 190. The loop steps left while pixels match what is beneath, so right ends
    // one past the box's last column.
    int right = left + 150; // past the box, short of the outline on the right
    while (right > left && near(after.pixel(right - 1, row), under(right - 1, row), 1)) {
        --right;
    }
    // The rounded corners leave the outermost corner pixels unshaded, but 4 or 5 pixels in they
    // are box.
    EXPECT_FALSE(isBox(left, top)) << "rounded corner";
    EXPECT_FALSE(isBox(right - 1, end - 1)) << "rounded corner";
    EXPECT_TRUE(isBox(left + 4, top) && isBox(right - 5, end - 1) && isBox(right - 1, row));
    const QRect box(left, top, right - left, boxHeight);

    // White ink of digits 12 pixels high, 6 in from the box's left.
    QRect ink;
    // The bounding rect of near-white pixels, where every channel is 200 or more.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = after.pixel(x, y);
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) >= 200) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(ink.isEmpty()) << "no white text in the label";
    EXPECT_GE(ink.left(), box.left() + 6);
    EXPECT_LE(ink.left(), box.left() + 8);
    // box.right() is the box's last column, so the right margin is 5 to 9 pixels.
    EXPECT_GE(ink.right(), box.right() - 9);
    EXPECT_LE(ink.right(), box.right() - 5);
    EXPECT_GE(ink.height(), 8) << "digits of a 12-pixel font";
    EXPECT_LE(ink.height(), 10) << "digits of a 12-pixel font";
    // Enlarged 4× and inverted to dark text on light for tesseract, which must find both numbers.
    QImage label =
        after.copy(box).scaled(box.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    label.invertPixels();
    const QString read = ocr(label);
    EXPECT_TRUE(read.contains(c.width) && read.contains(c.height)) << read.toStdString();

    // Everything else: dimmed, clear inside, and the outline on the edge.
    const QColor blue = SystemPalette::color(SystemColor::blue);
    int wrong = 0;
    QPoint firstWrong;
    // Outside the selection grown by 2 and the box grown by 1, every pixel must be the frozen
    // screen times 0.72 within 1. Only the first wrong position is kept for the message.
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
            const QPoint p(x, y);
            if (selection.adjusted(-2, -2, 2, 2).contains(p) ||
                box.adjusted(-1, -1, 1, 1).contains(p)) {
                continue;
            }
            if (!near(after.pixel(x, y), scaled(before.pixel(x, y), 0.72), 1) && wrong++ == 0) {
                firstWrong = p;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "not dimmed by 0.28 black, first at " << firstWrong.x() << ","
                        << firstWrong.y();
    wrong = 0;
    // A QRect's bottom() is its last row, so this is the interior shrunk by 2 on each side, and it
    // must match exactly. The label box is excluded because in the kept case it lies over the
    // selection.
    for (int y = selection.top() + 2; y < selection.bottom() - 1; ++y) {
        for (int x = selection.left() + 2; x < selection.right() - 1; ++x) {
            if (!box.adjusted(-1, -1, 1, 1).contains(x, y) &&
                after.pixel(x, y) != before.pixel(x, y)) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "the selection shows the frozen pixels exactly";
    // On the left edge, a 1.5-wide line centred on the boundary covers three quarters of column x
    // − 1, which is dimmed beneath, and three quarters of column x, which is clear beneath. It
    // covers nothing of x − 2 or x + 1.
    for (int y = selection.top() + 10; y < selection.top() + 40; y += 5) {
        const int x = selection.left();
        EXPECT_TRUE(near(after.pixel(x - 2, y), scaled(before.pixel(x - 2, y), 0.72), 1));
        EXPECT_TRUE(
            near(after.pixel(x - 1, y), blend(blue, 0.75, scaled(before.pixel(x - 1, y), 0.72)), 3))
            << "outline outside the edge at row " << y;
        EXPECT_TRUE(near(after.pixel(x, y), blend(blue, 0.75, before.pixel(x, y)), 3))
            << "outline inside the edge at row " << y;
        EXPECT_EQ(after.pixel(x + 1, y), before.pixel(x + 1, y));
    }
    // The same check on the top edge, rows y − 1 and y, at every 20th column.
    for (int x = selection.left() + 10; x < selection.right() - 10; x += 20) {
        const int y = selection.top();
        EXPECT_TRUE(near(after.pixel(x, y - 1),
                         blend(blue, 0.75, scaled(before.pixel(x, y - 1), 0.72)), 3));
        EXPECT_TRUE(near(after.pixel(x, y), blend(blue, 0.75, before.pixel(x, y)), 3));
    }
}

// Hanging: 400 + 10 = 410. Kept: 1078 + 10 would start the box below the screen, so its end is
// held at 1076.
INSTANTIATE_TEST_SUITE_P(
    Overlay, OverlayPixels,
    testing::Values(
        // The box's top edge lies 10 points under the selection's bottom edge.
        LabelPlacement{"hangsUnderTheSelection", {400, 300}, {600, 400}, 410, -1, "200", "100"},
        // Near the bottom it stays 4 points above the screen's edge, over the selection.
        LabelPlacement{
            "keptFourAboveTheScreensBottom", {1200, 1000}, {1390, 1078}, -1, 1076, "190", "78"}),
    [](const auto& info) { return std::string(info.param.name); });
