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

struct PixelRectCase {
    const char* name;
    QRectF global;
    QRectF frame;
    qreal scale;
    QRect pixels;
    friend void PrintTo(const PixelRectCase& c, std::ostream* os) { *os << c.name; }
};

class PixelRects : public testing::TestWithParam<PixelRectCase> {};

TEST_P(PixelRects, convertGlobalPointsToTheScreensPixelRows) {
    EXPECT_EQ(CaptureManager::pixelRect(GetParam().global, GetParam().frame, GetParam().scale),
              GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(Examples, PixelRects,
                         testing::Values(PixelRectCase{"retina",
                                                       {100, 200, 300, 150},
                                                       {0, 0, 1512, 982},
                                                       2.0,
                                                       {200, 1264, 600, 300}},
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
                                                       {-50, 50, 100, 100}}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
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
    const std::vector<ScreenInfo> screens = {screen("LEFT", {0, 0, 1920, 1080}),
                                             screen("RIGHT", {1920, 0, 1920, 1080}),
                                             screen("ABOVE", {0, 1080, 1920, 1080})};
    const auto found =
        CaptureManager::screenContaining(GetParam().pointer, screens, screen("MAIN", {}));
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
    const std::vector<ScreenCapture::Display> displays = {{7, {100, 100}, {0, 0, 100, 100}},
                                                          {9, {50, 50}, {100, 0, 50, 50}}};
    EXPECT_EQ(std::get<ScreenCapture::Display>(CaptureManager::displayFor(9, displays)).displayID,
              9u);
    EXPECT_EQ(std::get<ScreenCapture::Display>(CaptureManager::displayFor(3, displays)).displayID,
              7u);
    EXPECT_EQ(std::get<CaptureManager::CaptureError>(CaptureManager::displayFor(3, {})),
              CaptureManager::CaptureError::noDisplay);
    EXPECT_EQ(
        CaptureManager::describe(CaptureManager::CaptureError::noDisplay),
        QString::fromUtf8(
            "The operation couldn\u2019t be completed. (CaptureManager.CaptureError error 0.)"));
}

TEST(RealScreenshots, fullDisplayAndRectangleHoldExactlyThePixelsOnScreen) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
    }
    PatternWindow pattern;
    pattern.setGeometry(300, 200, 400, 300);
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(200);
    const std::optional<ScreenInfo> main = Screens::main();
    ASSERT_TRUE(main.has_value());

    const auto full = CaptureManager::captureFullDisplayNow(*main);
    ASSERT_TRUE(std::holds_alternative<QImage>(full)) << std::get<QString>(full).toStdString();
    const QImage& display = std::get<QImage>(full);
    EXPECT_EQ(display.size(), (main->frame.size() * main->scale).toSize());
    EXPECT_EQ(display.pixel(310, 210), PatternWindow::red);
    EXPECT_EQ(display.pixel(690, 490), PatternWindow::green);

    // The window's rectangle, in global points (y up), comes back as exactly its pixels.
    const QRectF global = Screens::toGlobal(QRectF(300, 200, 400, 300));
    const auto cut = CaptureManager::captureNow(global, *main);
    ASSERT_TRUE(std::holds_alternative<QImage>(cut));
    const QImage& area = std::get<QImage>(cut);
    ASSERT_EQ(area.size(), QSize(400, 300));
    EXPECT_EQ(area.pixel(0, 0), PatternWindow::red);
    EXPECT_EQ(area.pixel(199, 149), PatternWindow::red);
    EXPECT_EQ(area.pixel(200, 149), PatternWindow::green);
    EXPECT_EQ(area.pixel(199, 150), PatternWindow::green);
    EXPECT_EQ(area.pixel(399, 299), PatternWindow::green);

    // Wholly off the display: the whole display instead.
    const auto outside = CaptureManager::captureNow(QRectF(-5000, -5000, 10, 10), *main);
    EXPECT_EQ(std::get<QImage>(outside).size(), display.size());

    // And through the asynchronous road, back on the main thread.
    bool done = false;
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
    const auto full = CaptureManager::captureFullDisplayNow(gone);
    ASSERT_TRUE(std::holds_alternative<QImage>(full)) << std::get<QString>(full).toStdString();
    EXPECT_EQ(firstDifference(std::get<QImage>(full), Desktop::rootPixels()), "")
        << "the first display as it is, not stretched to the missing screen's size";
}

TEST(CaptureWithoutAServer, failsWithAClearErrorAndNoFile) {
#ifndef CAPTURE_TO_PNG
    GTEST_SKIP() << "capture-to-png is built with the benchmarks";
#else
    QTemporaryDir dir;
    QProcess capture;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", ":987"); // no server there
    capture.setProcessEnvironment(environment);
    capture.start(CAPTURE_TO_PNG, {dir.filePath("shot.png")});
    ASSERT_TRUE(capture.waitForFinished(20000));
    EXPECT_EQ(capture.exitStatus(), QProcess::NormalExit) << "no crash";
    EXPECT_EQ(capture.exitCode(), 1);
    EXPECT_TRUE(capture.readAllStandardError().contains(
        "Could not connect to the X server (DISPLAY=:987)"));
    EXPECT_FALSE(QFile::exists(dir.filePath("shot.png")));
#endif
}
