/*
 * Tests pin windows: their base size, their default spot on screen, zoom limits, which keys close
 * them, wheel zoom, and staying on top of a full-screen window. The size and placement checks are
 * pure calculations. The rest show real windows and drive them through the X server with xdotool,
 * then wait on the event loop for the effect. Every windowed test closes its pins at the end, with
 * Escape or `closeAll()`, so no pin carries over into the next test.
 */
#include "sharing/PinWindow.h"

#include "support/Desktop.h"
#include "support/EventLoop.h"
#include "support/FullScreenWindow.h"
#include "support/Pixels.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

struct PinSizeCase {
    const char* name;
    QSizeF image;
    QSizeF pin;
    // Lets gtest print a failing case by its name rather than by its raw bytes.
    friend void PrintTo(const PinSizeCase& c, std::ostream* os) { *os << c.name; }
};

class PinSizes : public testing::TestWithParam<PinSizeCase> {};

TEST_P(PinSizes, fitWithin520KeepingTheAspect) {
    const QSizeF size = PinWindow::baseSizeFor(GetParam().image);
    EXPECT_NEAR(size.width(), GetParam().pin.width(), 1e-9);
    EXPECT_NEAR(size.height(), GetParam().pin.height(), 1e-9);
}

// The wide case scales by 520/1040 = 0.5 to get 520 × 200, and the tall case by 520/1300 = 0.4 to
// get 120 × 520. The very wide case scales by 520/20000 = 0.026, giving a height of 0.26. A zero
// width yields 0 × 0.
INSTANTIATE_TEST_SUITE_P(Images, PinSizes,
                         testing::Values(PinSizeCase{"fits", {400, 300}, {400, 300}},
                                         PinSizeCase{"wide", {1040, 400}, {520, 200}},
                                         PinSizeCase{"tall", {300, 1300}, {120, 520}},
                                         PinSizeCase{"zeroWidth", {0, 50}, {0, 0}},
                                         PinSizeCase{"veryWide", {20000, 10}, {520, 0.26}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PinPlacement, sitsTwentyFourPointsInsideTheTopRightOfTheUsableArea) {
    // A 1440 × 900 screen with a 25-point panel at the top.
    EXPECT_EQ(PinWindow::defaultTopLeft({400, 300}, QRectF(0, 25, 1440, 875)), QPointF(1016, 49));
    // With no usable area known, the pin falls back to (120, 120).
    EXPECT_EQ(PinWindow::defaultTopLeft({400, 300}, std::nullopt), QPointF(120, 120));
}

TEST(PinWindows, zoomStaysWithinAFifthAndFourTimes) {
    PinWindow* pin = PinWindow::show(noiseImage(400, 300));
    pin->zoomBy(100);
    EXPECT_DOUBLE_EQ(pin->currentScale(), 1.5);
    // The window size follows the scale: 400 × 300 at 1.5 is 600 × 450.
    EXPECT_EQ(pin->size(), QSize(600, 450));
    pin->zoomBy(100000);
    EXPECT_DOUBLE_EQ(pin->currentScale(), 4.0);
    pin->zoomBy(-100000);
    EXPECT_DOUBLE_EQ(pin->currentScale(), 0.2);
    // At the 0.2 floor, 400 × 300 becomes 80 × 60.
    EXPECT_EQ(pin->size(), QSize(80, 60));
    QTest::keyClick(pin, Qt::Key_Escape);
}

// Real key presses through the X server, as a person types them at a pin that has the keyboard.
struct PinKeyCase {
    const char* keys; // xdotool's spelling
    bool closes;
    friend void PrintTo(const PinKeyCase& c, std::ostream* os) { *os << c.keys; }
};

class PinKeys : public testing::TestWithParam<PinKeyCase> {};

TEST_P(PinKeys, closeOnlyOnCtrlWAndEscape) {
    // A second pin is open so the test can prove that only the pin with the keyboard closes. The
    // one shown last must become active first.
    PinWindow* other = PinWindow::show(noiseImage(100, 200), QPoint(200, 200));
    PinWindow* pin = PinWindow::show(noiseImage(200, 100), QPoint(600, 300));
    ASSERT_TRUE(runEventLoopUntil([&] { return pin->isActiveWindow(); }));
    QPointer<PinWindow> watched = pin;
    Desktop::xdotool({"key", GetParam().keys});
    // This wait is bounded, because keys that do not close a pin never satisfy it and simply time
    // out.
    runEventLoopUntil([&] { return PinWindow::openPins().size() < 2; }, 500);
    if (GetParam().closes) {
        ASSERT_EQ(PinWindow::openPins().size(), 1u);
        EXPECT_EQ(PinWindow::openPins().front().get(), other) << "only the pin with the keyboard";
        // Runs the deferred deletes, so the `QPointer` shows the closed pin was actually
        // destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watched.isNull());
    } else {
        EXPECT_EQ(PinWindow::openPins().size(), 2u);
    }
    PinWindow::closeAll();
}

INSTANTIATE_TEST_SUITE_P(Keys, PinKeys,
                         testing::Values(PinKeyCase{"ctrl+w", true}, PinKeyCase{"Escape", true},
                                         PinKeyCase{"w", false}, PinKeyCase{"ctrl+shift+w", false},
                                         PinKeyCase{"ctrl+alt+w", false}),
                         [](const auto& info) {
                             // gtest parameter names allow only letters, digits and underscores,
                             // so '+' becomes '_'.
                             QString name = QString::fromLatin1(info.param.keys);
                             return name.replace('+', '_').toStdString();
                         });

TEST(PinWindows, aWheelNotchZoomsFivePercent) {
    PinWindow* pin = PinWindow::show(noiseImage(400, 300), QPoint(300, 300));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pin));
    const QPoint centre = pin->geometry().center();
    // `--sync` waits until the pointer is over the pin, so the wheel clicks reach it.
    Desktop::xdotool(
        {"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y())});
    Desktop::xdotool({"click", "4"}); // one notch up
    ASSERT_TRUE(runEventLoopUntil([&] { return pin->currentScale() != 1.0; }));
    EXPECT_DOUBLE_EQ(pin->currentScale(), 1.05);
    // 1.05 × 400 × 300 is 420 × 315.
    EXPECT_EQ(pin->size(), QSize(420, 315));
    Desktop::xdotool({"click", "--repeat", "3", "--delay", "50", "5"}); // three notches down
    // Three notches from 1.05 land on 0.9 only if each notch subtracts 0.05. Multiplying by 0.95
    // each time would give about 0.9002, which is outside the 1e-9 tolerance.
    ASSERT_TRUE(runEventLoopUntil([&] { return std::abs(pin->currentScale() - 0.9) < 1e-9; }));
    PinWindow::closeAll();
}

TEST(PinWindows, stayAboveAFocusedFullScreenWindow) {
    PinWindow* pin = PinWindow::show(filledImage(300, 200, Qt::red));
    FullScreenWindow player(Qt::white);
    ASSERT_TRUE(player.showFocused());
    // The pin was shown before the full-screen window took focus, so a red centre means it stayed
    // on top.
    EXPECT_EQ(FullScreenWindow::screenPixel(pin->geometry().center()), qRgb(255, 0, 0));
    // Without a compositor the clear rounded corner shows what lies beneath, not black.
    EXPECT_EQ(FullScreenWindow::screenPixel(pin->geometry().topLeft()), qRgb(255, 255, 255));
    QTest::keyClick(pin, Qt::Key_Escape);
}
