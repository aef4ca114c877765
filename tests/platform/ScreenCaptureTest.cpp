#include "platform/ScreenCapture.h"

#include "platform/Dispatch.h"
#include "support/EventLoop.h"
#include "support/FirstDisplay.h"
#include "support/PatternWindow.h"

#include <QProcess>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace {

QImage shot(const ScreenCapture::Display& display) {
    auto result = ScreenCapture::screenshot(display, display.pixelRect.size());
    return std::holds_alternative<QImage>(result) ? std::get<QImage>(result) : QImage();
}

QRgb rawPixel(const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

} // namespace

// Screenshots live in the shared memory the server wrote them into, which is reused once an
// image is gone: an image still held must never see a later capture's pixels.
TEST(ScreenCapture, aHeldScreenshotKeepsItsPixelsWhileLaterOnesAreTaken) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
    }
    const auto display = firstDisplay();
    ASSERT_TRUE(display.has_value());
    PatternWindow pattern;
    pattern.setGeometry(300, 200, 400, 300);
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(200);

    QImage withWindow = shot(*display);
    ASSERT_FALSE(withWindow.isNull());
    pattern.hide();
    QTest::qWait(200);
    QImage withoutWindow = shot(*display);
    ASSERT_FALSE(withoutWindow.isNull());
    EXPECT_EQ(rawPixel(withWindow, 310, 210), PatternWindow::red) << "opaque, and still red";
    EXPECT_NE(rawPixel(withoutWindow, 310, 210), PatternWindow::red);

    // The second image's memory goes back for reuse; the first is untouched by what follows.
    withoutWindow = QImage();
    for (int i = 0; i < 3; ++i) {
        const QImage later = shot(*display);
        EXPECT_NE(rawPixel(later, 310, 210), PatternWindow::red);
        EXPECT_EQ(rawPixel(withWindow, 310, 210), PatternWindow::red);
        EXPECT_EQ(rawPixel(withWindow, 690, 490), PatternWindow::green);
    }
    // The last copy may go on any thread; its memory then serves the next capture.
    std::atomic<bool> released = false;
    Dispatch::background([image = std::move(withWindow), &released]() mutable {
        image = QImage();
        released = true;
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return released.load(); }));
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(200);
    EXPECT_EQ(rawPixel(shot(*display), 310, 210), PatternWindow::red);
}

TEST(ScreenCapture, thePointerIsDrawnInOnlyWhenAsked) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
    }
    const auto display = firstDisplay();
    ASSERT_TRUE(display.has_value());
    QProcess::execute("xdotool", {"mousemove", "--sync", "300", "300"});
    const auto plain = ScreenCapture::screenshot(*display, display->pixelRect.size(), false);
    const auto withPointer = ScreenCapture::screenshot(*display, display->pixelRect.size(), true);
    const QImage a = std::get<QImage>(plain).copy(290, 290, 40, 40);
    const QImage b = std::get<QImage>(withPointer).copy(290, 290, 40, 40);
    EXPECT_NE(a, b) << "the pointer shows near (300, 300)";
    EXPECT_EQ(std::get<QImage>(plain).copy(1000, 700, 40, 40),
              std::get<QImage>(withPointer).copy(1000, 700, 40, 40));
}
