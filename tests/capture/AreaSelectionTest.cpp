#include "capture/AreaSelectionController.h"
#include "capture/CaptureManager.h"
#include "support/Desktop.h"
#include "support/EventLoop.h"
#include "support/InputGrabs.h"
#include "support/PatternWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Drag {
    const char* name;
    QPointF from, to;
    std::optional<QRectF> result; // global
    friend void PrintTo(const Drag& c, std::ostream* os) { *os << c.name; }
};

ScreenInfo secondScreen() {
    ScreenInfo info;
    info.frame = QRectF(1512, -200, 1920, 1080);
    info.scale = 1;
    info.name = "RIGHT";
    return info;
}

} // namespace

class SelectionGestures : public testing::TestWithParam<Drag> {};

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

TEST(SelectionLabel, readsPointsAndStaysFourAboveTheBottom) {
    EXPECT_EQ(SelectionView::sizeLabel(QRectF(0, 0, 300.9, 150.2)),
              QString::fromUtf8("300 \u00D7 150"));
    const QRectF high = SelectionView::labelBox(QRectF(10.5, 500, 300, 150), QSizeF(60.2, 15));
    EXPECT_EQ(high, QRectF(10, 469, 73, 21)); // 500 - 15 - 16 = 469
    const QRectF low = SelectionView::labelBox(QRectF(10, 20, 300, 150), QSizeF(60, 15));
    EXPECT_EQ(low.y(), 4);
}

namespace {

class LiveSelection : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop): no DISPLAY";
        }
    }
    // Begins a selection and waits until its overlays are on screen.
    void begin() {
        controller.begin([this](const SelectionView::Result& r) {
            result = r;
            ++calls;
        });
        ASSERT_TRUE(runEventLoopUntil([&] {
            return !controller.windows().empty() && controller.windows().front() &&
                   controller.windows().front()->isVisible();
        }));
        QTest::qWait(150);
    }
    bool finished() {
        return runEventLoopUntil([&] { return result.has_value(); }, 5000);
    }

    AreaSelectionController controller;
    std::optional<SelectionView::Result> result;
    int calls = 0;
};

// The overlay windows the X server shows.
QString visibleOverlays() {
    return QString::fromUtf8(
               Desktop::xdotool({"search", "--onlyvisible", "--name", "^Pictavo Selection$"}))
        .trimmed();
}

} // namespace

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
    EXPECT_TRUE(controller.windows().empty());
    const QImage area = CaptureManager::cut(result->frozen, *result->rect, *result->screen);
    ASSERT_EQ(area.size(), QSize(200, 100));
    EXPECT_EQ(area.pixel(10, 10), PatternWindow::red);
    EXPECT_EQ(area.pixel(190, 90), PatternWindow::green);
}

TEST_F(LiveSelection, escapeRightClickAndATinyDragCancel) {
    begin();
    Desktop::xdotool({"key", "Escape"});
    ASSERT_TRUE(finished());
    EXPECT_FALSE(result->rect.has_value());

    result.reset();
    begin();
    Desktop::xdotool({"mousemove", "--sync", "500", "500", "click", "3"});
    ASSERT_TRUE(finished());
    EXPECT_FALSE(result->rect.has_value());

    result.reset();
    begin();
    Desktop::drag(QPoint(500, 500), QPoint(503, 600));
    ASSERT_TRUE(finished());
    EXPECT_FALSE(result->rect.has_value());
}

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
    Desktop::xdotool({"mousemove", "--sync", "400", "300", "mousedown", "1", "mousemove", "--sync",
                      "500", "350", "mousemove", "--sync", "600", "420"});
    ASSERT_TRUE(runEventLoopUntil([&] {
        const auto& views = controller.windows();
        return !views.empty() && views.front() && views.front()->currentRect().width() == 200;
    })) << "the drag is under way";
    Desktop::key("Escape");
    ASSERT_TRUE(finished());
    EXPECT_FALSE(result->rect.has_value()) << "nothing selected";
    EXPECT_FALSE(result->screen.has_value());
    EXPECT_TRUE(controller.windows().empty());
    Desktop::xdotool({"mouseup", "1"});
    QTest::qWait(200);
    EXPECT_EQ(calls, 1) << "the release after the cancel reports nothing";
    EXPECT_EQ(visibleOverlays(), QString());
    EXPECT_TRUE(pointerAndKeyboardAreFree());
}
