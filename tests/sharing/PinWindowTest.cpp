#include "sharing/PinWindow.h"

#include "support/EventLoop.h"
#include "support/Pixels.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

struct PinSizeCase {
    const char* name;
    QSizeF image;
    QSizeF pin;
    friend void PrintTo(const PinSizeCase& c, std::ostream* os) { *os << c.name; }
};

class PinSizes : public testing::TestWithParam<PinSizeCase> {};

TEST_P(PinSizes, fitWithin520KeepingTheAspect) {
    const QSizeF size = PinWindow::baseSizeFor(GetParam().image);
    EXPECT_NEAR(size.width(), GetParam().pin.width(), 1e-9);
    EXPECT_NEAR(size.height(), GetParam().pin.height(), 1e-9);
}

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
    EXPECT_EQ(PinWindow::defaultTopLeft({400, 300}, std::nullopt), QPointF(120, 120));
}

TEST(PinWindows, zoomStaysWithinAFifthAndFourTimes) {
    PinWindow* pin = PinWindow::show(noiseImage(400, 300));
    pin->zoomBy(100);
    EXPECT_DOUBLE_EQ(pin->currentScale(), 1.5);
    EXPECT_EQ(pin->size(), QSize(600, 450));
    pin->zoomBy(100000);
    EXPECT_DOUBLE_EQ(pin->currentScale(), 4.0);
    pin->zoomBy(-100000);
    EXPECT_DOUBLE_EQ(pin->currentScale(), 0.2);
    EXPECT_EQ(pin->size(), QSize(80, 60));
    QTest::keyClick(pin, Qt::Key_Escape);
}

TEST(PinWindows, ctrlWAndEscapeCloseOnlyThatPinAndAPlainWDoesNot) {
    PinWindow* first = PinWindow::show(noiseImage(200, 100));
    PinWindow* second = PinWindow::show(noiseImage(100, 200));
    ASSERT_EQ(PinWindow::openPins().size(), 2u);
    QTest::keyClick(first, Qt::Key_W);
    EXPECT_EQ(PinWindow::openPins().size(), 2u);
    QPointer<PinWindow> closing = first;
    QTest::keyClick(first, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(PinWindow::openPins().size(), 1u);
    EXPECT_EQ(PinWindow::openPins().front().get(), second);
    // Deleted once control is back in an event loop; the test flushes that by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_TRUE(PinWindow::openPins().empty());
}
