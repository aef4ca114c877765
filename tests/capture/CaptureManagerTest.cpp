/*
 * Tests for the capture manager: turning a rectangle in global points (y up) into a screen's pixel
 * rectangle and cutting it out, finding the screen under a pointer, matching a display by id, and
 * taking real screenshots. The pure cases run pixelRect and cut against a synthetic screenshot
 * whose pixels encode their own coordinates. The real-screenshot tests show a red and green
 * PatternWindow on the test X desktop and compare what comes back, and skip when DISPLAY is empty.
 * The last test starts a separate capture program against a display with no server and checks that
 * it fails cleanly.
 */
#include "capture/CaptureManager.h"

#include "support/Desktop.h"
#include "support/EventLoop.h"
#include "support/PatternWindow.h"
#include "support/Pixels.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// One conversion example: a rectangle in global points, the screen's frame in global points, its
// scale, and the expected pixel rectangle with rows counted from the top.
struct PixelRectCase {
    const char* name;
    QRectF global;
    QRectF frame;
    qreal scale;
    QRect pixels;
    // GoogleTest prints the case by its name instead of dumping the struct's bytes.
    friend void PrintTo(const PixelRectCase& c, std::ostream* os) { *os << c.name; }
};

class PixelRects : public testing::TestWithParam<PixelRectCase> {};

// A screenshot whose every pixel names its own column and row.
QImage numberedPixels(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Red holds the low 8 bits of x and green the low 8 bits of y. Blue packs x's next 4
            // bits in its high nibble and y's in its low nibble, so coordinates up to 4095 can be
            // read back. For example, (300, 1264) becomes red 44, green 240, blue 0x14.
            image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x >> 8) << 4 | (y >> 8)));
        }
    }
    return image;
}

QPoint numberOf(QRgb p) {
    // Reverses numberedPixels. Blue 0x14 gives x 44 | 1 << 8 = 300 and y 240 | 4 << 8 = 1264.
    return QPoint(qRed(p) | (qBlue(p) >> 4) << 8, qGreen(p) | (qBlue(p) & 0xf) << 8);
}

TEST_P(PixelRects, convertGlobalPointsToTheScreensPixelRowsAndCutThem) {
    const PixelRectCase& c = GetParam();
    // The rectangle may reach past the screen (see partlyOffTheDisplay), so it is checked here
    // before any clamping.
    EXPECT_EQ(CaptureManager::pixelRect(c.global, c.frame, c.scale), c.pixels);

    ScreenInfo screen;
    screen.frame = c.frame;
    screen.scale = c.scale;
    // The screenshot has the screen's pixel size. For retina that is 1512 x 982 points times 2,
    // which gives 3024 x 1964.
    const QImage shot = numberedPixels((c.frame.size() * c.scale).toSize());
    const QImage part = CaptureManager::cut(shot, c.global, screen);
    // cut returns only the part that lies on the screenshot. For partlyOffTheDisplay, {-50, 50,
    // 100, 100} clipped to a 200 x 100 shot is {0, 50, 50, 50}.
    const QRect onScreen = c.pixels.intersected(shot.rect());
    ASSERT_EQ(part.size(), onScreen.size());
    // The decoded corner pixels prove the cut came from the right place, not only that it has the
    // right size. Retina's top row is 2 x (982 - (200 + 150)) = 1264.
    EXPECT_EQ(numberOf(part.pixel(0, 0)), onScreen.topLeft());
    EXPECT_EQ(numberOf(part.pixel(part.width() - 1, part.height() - 1)), onScreen.bottomRight());
}

// Each rectangle worked out by hand: points times scale, rows counted from the top of the screen,
// every value rounded to the nearest pixel with halves away from zero.
INSTANTIATE_TEST_SUITE_P(
    Examples, PixelRects,
    testing::Values(
        PixelRectCase{
            "retina", {100, 200, 300, 150}, {0, 0, 1512, 982}, 2.0, {200, 1264, 600, 300}},
        PixelRectCase{"secondScreenBelowTheOrigin",
                      {1600, 0, 100, 100},
                      {1512, -200, 1920, 1080},
                      1.0,
                      {88, 780, 100, 100}},
        PixelRectCase{"halvesRoundAwayFromZero",
                      {10.25, 0, 10.3, 10},
                      {0, 0, 100, 100},
                      2.0,
                      {21, 180, 21, 20}},
        PixelRectCase{"partlyOffTheDisplay",
                      {-50, -50, 100, 100},
                      {0, 0, 200, 100},
                      1.0,
                      {-50, 50, 100, 100}},
        // top row 100 - (20.7 + 40.5) = 38.8 -> 39; height 40.5 -> 41
        PixelRectCase{"fractionalAtScale1",
                      {10.6, 20.7, 30.4, 40.5},
                      {0, 0, 100, 100},
                      1.0,
                      {11, 39, 30, 41}},
        // x 15.75 -> 16; top row 1.5 x 39.7 = 59.55 -> 60; 45.45 -> 45; 60.45 -> 60
        PixelRectCase{"fractionalAtScale1_5",
                      {10.5, 20, 30.3, 40.3},
                      {0, 0, 100, 100},
                      1.5,
                      {16, 60, 45, 60}},
        // x 20.5 -> 21; top row 2 x 39.3 = 78.6 -> 79; 60.6 -> 61; 80.8 -> 81
        PixelRectCase{"fractionalAtScale2",
                      {10.25, 20.3, 30.3, 40.4},
                      {0, 0, 100, 100},
                      2.0,
                      {21, 79, 61, 81}},
        // local (88.4, 99.8): x 132.6 -> 133; top row 1.5 x (720 - 160.7) = 838.95 -> 839;
        // 75.75 -> 76; 91.35 -> 91
        PixelRectCase{"fractionalOnASecondScreenAtScale1_5",
                      {1600.4, -100.2, 50.5, 60.9},
                      {1512, -200, 1280, 720},
                      1.5,
                      {133, 839, 76, 91}},
        // x -1.5 -> -2; top row 2 x (100 - 100.3) = -0.6 -> -1; 20; 5.2 -> 5
        PixelRectCase{"fractionalPastTheTopLeftCorner",
                      {-0.75, 97.7, 10, 2.6},
                      {0, 0, 100, 100},
                      2.0,
                      {-2, -1, 20, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {
// Sets only the name and frame; the scale and display id keep their defaults.
ScreenInfo screen(const char* name, QRectF frame) {
    ScreenInfo s;
    s.name = name;
    s.frame = frame;
    return s;
}
} // namespace

struct EdgeCase {
    const char* name;
    QPointF pointer;
    const char* expected;
    friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
};

class PointerEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(PointerEdges, leftAndTopEdgesBelongToTheScreen) {
    // In y-up global points, RIGHT adjoins LEFT at x = 1920 and ABOVE sits on top of LEFT at y =
    // 1080.
    const std::vector<ScreenInfo> screens = {screen("LEFT", {0, 0, 1920, 1080}),
                                             screen("RIGHT", {1920, 0, 1920, 1080}),
                                             screen("ABOVE", {0, 1080, 1920, 1080})};
    // MAIN, with an empty frame, is the fallback, expected whenever no listed screen claims the
    // point. Per the cases below, a screen owns its left edge and its top edge (frame.y + height),
    // but not its bottom edge y = frame.y.
    const auto found =
        CaptureManager::screenContaining(GetParam().pointer, screens, screen("MAIN", {}));
    // Dereferencing an empty optional would be undefined, so the test stops here.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, PointerEdges,
                         testing::Values(EdgeCase{"sharedVerticalEdge", {1920, 500}, "RIGHT"},
                                         EdgeCase{"justLeftOfIt", {1919.5, 500}, "LEFT"},
                                         EdgeCase{"sharedHorizontalEdge", {500, 1080}, "LEFT"},
                                         EdgeCase{"justAboveIt", {500, 1080.5}, "ABOVE"},
                                         EdgeCase{"bottomEdgeIsOutside", {500, 0}, "MAIN"},
                                         EdgeCase{"offEveryScreen", {-10, 500}, "MAIN"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureDisplays, matchByIdElseTheFirstElseNoDisplay) {
    // Two displays whose first field is the display id: 7, then 9.
    const std::vector<ScreenCapture::Display> displays = {{7, {100, 100}, {0, 0, 100, 100}},
                                                          {9, {50, 50}, {100, 0, 50, 50}}};
    EXPECT_EQ(std::get<ScreenCapture::Display>(CaptureManager::displayFor(9, displays)).displayID,
              9u);
    // Id 3 is not listed, so the first display (7) is used instead.
    EXPECT_EQ(std::get<ScreenCapture::Display>(CaptureManager::displayFor(3, displays)).displayID,
              7u);
    // With no displays at all, the result holds the noDisplay error instead of a Display.
    EXPECT_EQ(std::get<CaptureManager::CaptureError>(CaptureManager::displayFor(3, {})),
              CaptureManager::CaptureError::noDisplay);
    // The error's text names the error type and its code 0.
    EXPECT_EQ(
        CaptureManager::describe(CaptureManager::CaptureError::noDisplay),
        QString::fromUtf8(
            "The operation couldn\u2019t be completed. (CaptureManager.CaptureError error 0.)"));
}

TEST(RealScreenshots, fullDisplayAndRectangleHoldExactlyThePixelsOnScreen) {
    // Needs a running X server; without one, every grab below would fail.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
    }
    PatternWindow pattern;
    pattern.setGeometry(300, 200, 400, 300);
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    // The extra 200 ms gives the window system time to paint the pattern after it is exposed.
    QTest::qWait(200);
    const std::optional<ScreenInfo> main = Screens::main();
    ASSERT_TRUE(main.has_value());

    const auto full = CaptureManager::captureFullDisplayNow(*main);
    ASSERT_TRUE(std::holds_alternative<QImage>(full)) << std::get<QString>(full).toStdString();
    const QImage& display = std::get<QImage>(full);
    // The full capture is in device pixels, the frame's size in points times the scale.
    EXPECT_EQ(display.size(), (main->frame.size() * main->scale).toSize());
    // One pixel just inside each far corner of the window: the top-left is red and the
    // bottom-right is green.
    EXPECT_EQ(display.pixel(310, 210), PatternWindow::red);
    EXPECT_EQ(display.pixel(690, 490), PatternWindow::green);

    // The window's rectangle, in global points (y up), comes back as exactly its pixels.
    const QRectF global = Screens::toGlobal(QRectF(300, 200, 400, 300));
    // The rectangle converted to global points goes through the same path the selection uses.
    const auto cut = CaptureManager::captureNow(global, *main);
    ASSERT_TRUE(std::holds_alternative<QImage>(cut));
    const QImage& area = std::get<QImage>(cut);
    ASSERT_EQ(area.size(), QSize(400, 300));
    EXPECT_EQ(area.pixel(0, 0), PatternWindow::red);
    // Red fills up to column 199 and row 149. Probing one pixel on each side of column 200 and row
    // 150 catches any offset or resampling.
    EXPECT_EQ(area.pixel(199, 149), PatternWindow::red);
    EXPECT_EQ(area.pixel(200, 149), PatternWindow::green);
    EXPECT_EQ(area.pixel(199, 150), PatternWindow::green);
    EXPECT_EQ(area.pixel(399, 299), PatternWindow::green);

    // Wholly off the display: the whole display instead.
    const auto outside = CaptureManager::captureNow(QRectF(-5000, -5000, 10, 10), *main);
    // std::get throws if the capture failed, so this also checks that the fallback produced an
    // image.
    EXPECT_EQ(std::get<QImage>(outside).size(), display.size());

    // And through the asynchronous road, back on the main thread.
    bool done = false;
    // The callback is expected to run on the main thread. runEventLoopUntil keeps the loop
    // spinning until it sets done.
    CaptureManager::capture(global, *main, [&](CaptureManager::ImageResult result) {
        EXPECT_TRUE(std::holds_alternative<QImage>(result));
        done = true;
    });
    EXPECT_TRUE(runEventLoopUntil([&] { return done; }));
}

TEST(RealScreenshots, aScreenNoLongerListedGetsTheFirstDisplayAtItsOwnSize) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
    }
    PatternWindow pattern;
    pattern.setGeometry(300, 200, 400, 300);
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(200);
    // A monitor just unplugged: its id is gone, and its size was not the first display's.
    ScreenInfo gone;
    gone.frame = QRectF(0, 0, 800, 600);
    gone.scale = 1.5;
    gone.displayID = 0xfffffff0u;
    gone.name = "GONE";
    // This screen's frame at scale 1.5 would mean 1200 x 900 pixels. The capture must not resize
    // the first display's image to that size.
    const auto full = CaptureManager::captureFullDisplayNow(gone);
    ASSERT_TRUE(std::holds_alternative<QImage>(full)) << std::get<QString>(full).toStdString();
    // firstDifference returns an empty string when the two images match pixel for pixel.
    EXPECT_EQ(firstDifference(std::get<QImage>(full), Desktop::rootPixels()), "")
        << "the first display as it is, not stretched to the missing screen's size";
}

TEST(CaptureWithoutAServer, failsWithAClearErrorAndNoFile) {
#ifndef CAPTURE_TO_PNG
    // CAPTURE_TO_PNG holds the path of the capture program and is defined only in builds that
    // include the benchmarks.
    GTEST_SKIP() << "capture-to-png is built with the benchmarks";
#else
    QTemporaryDir dir;
    QProcess capture;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", ":987"); // no server there
    capture.setProcessEnvironment(environment);
    capture.start(CAPTURE_TO_PNG, {dir.filePath("shot.png")});
    // Waits up to 20 seconds. A hang fails here instead of blocking the suite.
    ASSERT_TRUE(capture.waitForFinished(20000));
    EXPECT_EQ(capture.exitStatus(), QProcess::NormalExit) << "no crash";
    // Exit code 1 with a normal exit status means the program reported the failure itself instead
    // of crashing.
    EXPECT_EQ(capture.exitCode(), 1);
    EXPECT_TRUE(capture.readAllStandardError().contains(
        "Could not connect to the X server (DISPLAY=:987)"));
    // A failed capture must not leave an empty or partial file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("shot.png")));
#endif
}
