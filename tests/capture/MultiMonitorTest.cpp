// Capture and selection on desktops with two RandR monitors, at device pixel ratios of 2 and
// fractional ones, and with a monitor whose pixels the X server refuses to hand out.
// Each case runs in a desktop of its own (see tests/CMakeLists.txt); PICTAVO_TEST_LAYOUT names it.
#include "capture/AreaSelectionController.h"
#include "capture/CaptureManager.h"
#include "support/Desktop.h"
#include "support/EventLoop.h"
#include "support/InputGrabs.h"
#include "support/OtherWindow.h"
#include "support/PatternWindow.h"
#include "support/Pixels.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Waits until the selection covers every screen with a visible overlay.
bool overlaysShown(const AreaSelectionController& controller) {
    const bool shown = runEventLoopUntil([&] {
        return controller.windows().size() == std::size_t(QGuiApplication::screens().size()) &&
               std::all_of(controller.windows().begin(), controller.windows().end(),
                           [](const auto& v) { return v && v->isVisible(); });
    });
    QTest::qWait(200); // let the window system map and paint them
    return shown;
}

bool layoutIs(const char* name) {
    return qEnvironmentVariable("PICTAVO_TEST_LAYOUT") == QLatin1String(name);
}

// Notes how many overlays exist at the moment the first one is shown, and how many shows there
// were in all.
class OverlayShows : public QObject {
public:
    OverlayShows() { qApp->installEventFilter(this); }
    ~OverlayShows() override { qApp->removeEventFilter(this); }

    int shows = 0;
    int overlaysAtFirstShow = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && dynamic_cast<SelectionView*>(watched) != nullptr) {
            if (shows++ == 0) {
                const QWidgetList all = QApplication::topLevelWidgets();
                overlaysAtFirstShow = int(std::count_if(all.begin(), all.end(), [](QWidget* w) {
                    return dynamic_cast<SelectionView*>(w) != nullptr;
                }));
            }
        }
        return false;
    }
};

const ScreenInfo* named(const std::vector<ScreenInfo>& screens, const char* name) {
    for (const ScreenInfo& s : screens) {
        if (s.name == QLatin1String(name)) {
            return &s;
        }
    }
    return nullptr;
}

// Shows the pattern at `qtRect`, then checks that the capture of that rectangle on `screen`
// returns exactly its pixels at the screen's scale, the very pixels the X server holds there, from
// a fresh screenshot and from a real drag on the selection overlay.
void expectExactCapture(const QRect& qtRect, const ScreenInfo& screen) {
    PatternWindow pattern;
    pattern.setGeometry(qtRect);
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(200);
    const QRectF global = Screens::toGlobal(QRectF(qtRect));
    const QSize pixels = (QSizeF(qtRect.size()) * screen.scale).toSize();
    // xdotool speaks device pixels. Qt keeps each screen's top-left corner in device pixels and
    // scales only within the screen, so positions convert through their own screen.
    const qreal ratio = screen.scale;
    const QPoint origin = Screens::toQt(screen.frame).topLeft().toPoint();
    const QRect device(origin + (qtRect.topLeft() - origin) * ratio, pixels);

    const auto fresh = CaptureManager::captureNow(global, screen);
    ASSERT_TRUE(std::holds_alternative<QImage>(fresh)) << std::get<QString>(fresh).toStdString();
    const QImage& image = std::get<QImage>(fresh);
    ASSERT_EQ(image.size(), pixels);
    EXPECT_EQ(image.pixel(2, 2), PatternWindow::red);
    EXPECT_EQ(image.pixel(pixels.width() - 3, pixels.height() - 3), PatternWindow::green);
    EXPECT_EQ(firstDifference(image, Desktop::rootPixels().copy(device)), "")
        << "pixel for pixel what the X server shows there";

    AreaSelectionController controller;
    std::optional<SelectionView::Result> result;
    controller.begin([&](const SelectionView::Result& r) { result = r; });
    ASSERT_TRUE(overlaysShown(controller));
    Desktop::drag(device.topLeft(), device.topLeft() + QPoint(device.width(), device.height()));
    ASSERT_TRUE(runEventLoopUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->rect.has_value()) << "the drag was taken as a cancel";
    EXPECT_EQ(result->screen->name, screen.name);
    EXPECT_NEAR(result->rect->x(), global.x(), 1);
    EXPECT_NEAR(result->rect->y(), global.y(), 1);
    const QImage framed = CaptureManager::cut(result->frozen, *result->rect, *result->screen);
    EXPECT_NEAR(framed.width(), pixels.width(), 2);
    EXPECT_EQ(framed.pixel(2, 2), PatternWindow::red);
}

} // namespace

TEST(MultiMonitor, sideBySideTheRightMonitorCapturesItsOwnPixels) {
    if (!layoutIs("sideBySide")) {
        GTEST_SKIP() << "runs in the two-monitor side-by-side desktop";
    }
    const auto screens = Screens::all();
    ASSERT_EQ(screens.size(), 2u);
    const ScreenInfo* left = named(screens, "LEFT");
    const ScreenInfo* right = named(screens, "RIGHT");
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->frame, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(right->frame, QRectF(1920, 0, 1920, 1080));
    EXPECT_NE(left->displayID, right->displayID);
    // The pointer on the shared edge belongs to the right-hand screen.
    EXPECT_EQ(CaptureManager::screenContaining({1920, 500}, screens, std::nullopt)->name, "RIGHT");
    expectExactCapture(QRect(2300, 300, 240, 120), *right);
}

TEST(MultiMonitor, stackedWithThePrimaryBelow) {
    if (!layoutIs("stacked")) {
        GTEST_SKIP() << "runs in the stacked two-monitor desktop";
    }
    const auto screens = Screens::all();
    ASSERT_EQ(screens.size(), 2u);
    const ScreenInfo* bottom = named(screens, "BOTTOM");
    const ScreenInfo* top = named(screens, "TOP");
    ASSERT_TRUE(bottom && top);
    EXPECT_EQ(bottom->frame, QRectF(0, 0, 1920, 1080)) << "the primary's lower-left is the origin";
    EXPECT_EQ(top->frame, QRectF(0, 1080, 1920, 1080));
    EXPECT_EQ(CaptureManager::screenContaining({500, 1080}, screens, std::nullopt)->name, "BOTTOM");
    expectExactCapture(QRect(500, 200, 240, 120), *top);
}

TEST(MultiMonitor, doubleScaleCapturesFullPixelResolution) {
    if (!layoutIs("hidpi")) {
        GTEST_SKIP() << "runs in the 3840x2160 desktop at a scale of 2";
    }
    const auto main = Screens::main();
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(main->scale, 2.0);
    EXPECT_EQ(main->frame, QRectF(0, 0, 1920, 1080));
    const auto full = CaptureManager::captureFullDisplayNow(*main);
    ASSERT_TRUE(std::holds_alternative<QImage>(full));
    EXPECT_EQ(std::get<QImage>(full).size(), QSize(3840, 2160));
    expectExactCapture(QRect(300, 200, 200, 100), *main);
}

TEST(MultiMonitor, mixedScaleTheDoubledRightMonitorCapturesFullPixels) {
    if (!layoutIs("mixedScale")) {
        GTEST_SKIP() << "runs in the two-monitor desktop with RIGHT at scale 2";
    }
    const auto screens = Screens::all();
    ASSERT_EQ(screens.size(), 2u);
    const ScreenInfo* right = named(screens, "RIGHT");
    ASSERT_TRUE(right != nullptr);
    EXPECT_EQ(right->scale, 2.0);
    EXPECT_EQ(right->frame.size(), QSizeF(960, 540));
    const auto full = CaptureManager::captureFullDisplayNow(*right);
    ASSERT_TRUE(std::holds_alternative<QImage>(full));
    EXPECT_EQ(std::get<QImage>(full).size(), QSize(1920, 1080));
    const QPoint origin = Screens::toQt(right->frame).topLeft().toPoint();
    expectExactCapture(QRect(origin + QPoint(200, 100), QSize(150, 80)), *right);
}

TEST(MultiMonitor, aScreenUnpluggedDuringTheDragMakesTheReleaseACancel) {
    if (!layoutIs("unplug")) {
        GTEST_SKIP() << "runs in a two-monitor desktop of its own (it removes a monitor)";
    }
    AreaSelectionController controller;
    std::optional<SelectionView::Result> result;
    controller.begin([&](const SelectionView::Result& r) { result = r; });
    ASSERT_TRUE(overlaysShown(controller));
    Desktop::xdotool({"mousemove", "--sync", "2200", "300", "mousedown", "1", "mousemove", "--sync",
                      "2400", "500"});
    Desktop::run("xrandr", {"--delmonitor", "RIGHT"});
    ASSERT_TRUE(runEventLoopUntil([] { return QGuiApplication::screens().size() == 1; }));
    Desktop::xdotool({"mouseup", "1"});
    ASSERT_TRUE(runEventLoopUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->rect.has_value());
}

TEST(MultiMonitor, fractionalScaleCapturesExactlyTheMonitorsPixelsUnscaled) {
    if (!qEnvironmentVariable("PICTAVO_TEST_LAYOUT").startsWith("fractional")) {
        GTEST_SKIP() << "runs in the desktops at scales 1.25, 1.5 and 1.75";
    }
    // The monitor's own pixels, whatever Qt rounds its size in points to.
    const QStringList size = qEnvironmentVariable("PICTAVO_DESKTOP_SCREEN").split('x');
    ASSERT_EQ(size.size(), 2);
    const QSize monitor(size[0].toInt(), size[1].toInt());
    const auto main = Screens::main();
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(main->scale, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    const auto full = CaptureManager::captureFullDisplayNow(*main);
    ASSERT_TRUE(std::holds_alternative<QImage>(full)) << std::get<QString>(full).toStdString();
    const QImage& image = std::get<QImage>(full);
    ASSERT_EQ(image.size(), monitor);
    EXPECT_EQ(firstDifference(image, Desktop::rootPixels()), "")
        << "exactly the X server's pixels, not a resampled copy";
    // A window placed on whole device pixels at every one of these scales.
    expectExactCapture(QRect(400, 200, 240, 120), *main);
}

TEST(MultiMonitor, inputBelongsToTheOverlaysFromTheMomentTheSelectionBegins) {
    if (!layoutIs("sideBySide")) {
        GTEST_SKIP() << "runs in the two-monitor side-by-side desktop";
    }
    OtherWindow other(QRect(2300, 300, 400, 300)); // on the right-hand monitor
    ASSERT_TRUE(other.shown());
    OverlayShows shows;
    AreaSelectionController controller;
    std::optional<SelectionView::Result> result;
    int calls = 0;
    controller.begin([&](const SelectionView::Result& r) {
        result = r;
        ++calls;
    });
    // At once, while the screenshots are still being taken: the input is ours, and a click and a
    // drag on the other program's window go nowhere.
    EXPECT_TRUE(pointerAndKeyboardAreHeld());
    Desktop::click(other.centre());
    Desktop::drag(other.centre(), other.centre() + QPoint(120, 80));
    ASSERT_TRUE(runEventLoopUntil([&] {
        return !controller.windows().empty() && controller.windows().front() &&
               controller.windows().front()->isVisible();
    }));
    EXPECT_EQ(shows.overlaysAtFirstShow, 2) << "every overlay exists before the first one shows";
    EXPECT_EQ(calls, 0) << "input from before the overlays showed is no gesture of theirs";
    EXPECT_TRUE(pointerAndKeyboardAreHeld()) << "the overlays hold the pointer with the keyboard";
    // The moment the first overlay is there, a click on the other monitor meets its overlay.
    Desktop::click(other.centre());
    ASSERT_TRUE(runEventLoopUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->rect.has_value()) << "a click without a drag cancels";
    EXPECT_TRUE(controller.windows().empty());
    EXPECT_TRUE(pointerAndKeyboardAreFree()) << "both grabs end with the selection";

    // Now the other window is reachable again; the first press it ever sees is this one.
    Desktop::click(other.centre());
    EXPECT_GE(other.presses(1), 1);
    EXPECT_EQ(other.presses(), 1) << "a press meant for the selection reached the window below";
    EXPECT_EQ(calls, 1);
}

TEST(MultiMonitor, aDragIntoTheNextMonitorStaysWithTheMonitorItBeganOn) {
    if (!layoutIs("sideBySide")) {
        GTEST_SKIP() << "runs in the two-monitor side-by-side desktop";
    }
    AreaSelectionController controller;
    std::optional<SelectionView::Result> result;
    controller.begin([&](const SelectionView::Result& r) { result = r; });
    ASSERT_TRUE(overlaysShown(controller));
    Desktop::drag(QPoint(1700, 500), QPoint(2100, 700));
    ASSERT_TRUE(runEventLoopUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->rect.has_value());
    EXPECT_EQ(result->screen->name, "LEFT");
    EXPECT_EQ(*result->rect, QRectF(1700, 380, 400, 200)) << "not clamped to its monitor";
    EXPECT_TRUE(pointerAndKeyboardAreFree());
}

TEST(MultiMonitor, aScreenshotTheServerRefusesOpensNoOverlayAndReportsTheError) {
    if (!layoutIs("refused")) {
        GTEST_SKIP() << "runs in a desktop with a monitor outside the X server's screen";
    }
    OverlayShows shows;
    AreaSelectionController controller;
    std::optional<SelectionView::Result> result;
    int calls = 0;
    controller.begin([&](const SelectionView::Result& r) {
        result = r;
        ++calls;
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return result.has_value(); }))
        << "the caller never heard of the failed screenshot";
    EXPECT_FALSE(result->rect.has_value());
    EXPECT_FALSE(result->screen.has_value());
    ASSERT_TRUE(result->error.has_value());
    EXPECT_TRUE(result->error->contains("X server")) << result->error->toStdString();
    EXPECT_EQ(shows.shows, 0) << "no overlay, not even for a moment";
    EXPECT_TRUE(controller.windows().empty());
    EXPECT_TRUE(pointerAndKeyboardAreFree());
    QTest::qWait(200);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(shows.shows, 0);
}
