// Toasts and pins on a desktop of two side-by-side monitors (see tests/CMakeLists.txt): they go to
// the main screen, the one with the active window, wherever the pointer is.
#include "sharing/PinWindow.h"
#include "support/Desktop.h"
#include "support/EventLoop.h"
#include "support/Pixels.h"
#include "toasts/ClickThroughView.h"
#include "toasts/ToastCenter.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QScreen* screenNamed(const char* name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == QLatin1String(name)) {
            return screen;
        }
    }
    return nullptr;
}

class MainScreen : public testing::Test {
protected:
    void SetUp() override {
        left_ = screenNamed("LEFT");
        right_ = screenNamed("RIGHT");
        if (left_ == nullptr || right_ == nullptr) {
            GTEST_SKIP() << "needs the two-monitor desktop of tests/CMakeLists.txt";
        }
        ToastCenter::shared().setTimeScale(100);
    }
    void TearDown() override {
        while (!ToastCenter::shared().panels().empty()) {
            ToastCenter::shared().panels().front()->card()->onClick();
        }
        PinWindow::closeAll();
        ToastCenter::shared().setTimeScale(1);
    }
    static void pointAt(QScreen* screen) {
        // Not --sync: it waits forever when the pointer is already there.
        const QPoint at = screen->geometry().center();
        Desktop::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        ASSERT_TRUE(runEventLoopUntil([&] { return QCursor::pos() == at; }));
    }
    // The screen a window's centre lies on.
    static QScreen* screenOf(const QWidget* window) {
        return QGuiApplication::screenAt(window->geometry().center());
    }

    QScreen* left_ = nullptr;
    QScreen* right_ = nullptr;
};

} // namespace

TEST_F(MainScreen, isThePictavoWindowsNotThePointers) {
    QWidget editor;
    editor.setGeometry(QRect(left_->geometry().topLeft() + QPoint(100, 200), QSize(400, 300)));
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(runEventLoopUntil([&] { return editor.isActiveWindow(); }));
    pointAt(right_);

    ToastCenter::shared().show(ToastKind::success, "Saved");
    ToastPanel* toast = ToastCenter::shared().panels().back();
    EXPECT_EQ(screenOf(toast), left_);
    EXPECT_EQ(toast->y(), left_->geometry().top() + 56);
    PinWindow* pin = PinWindow::show(filledImage(200, 100, Qt::red));
    EXPECT_EQ(screenOf(pin), left_);
    EXPECT_EQ(pin->geometry().right() + 1, left_->availableGeometry().right() + 1 - 24);

    // A second card keeps to the same stack while the pointer wanders.
    pointAt(left_);
    ToastCenter::shared().show(ToastKind::info, "Uploading\u2026");
    EXPECT_EQ(screenOf(ToastCenter::shared().panels().back()), left_);
    EXPECT_EQ(screenOf(toast), left_);
}

TEST_F(MainScreen, isAnotherProgramsActiveWindowWhenPictavoHasNone) {
    // xmessage stands in for the program the user works in, on the right-hand monitor.
    QProcess other;
    const QPoint at = right_->geometry().topLeft() + QPoint(300, 300);
    other.start("xmessage", {"-geometry", QString("+%1+%2").arg(at.x()).arg(at.y()), "working"});
    ASSERT_TRUE(other.waitForStarted());
    const QString id = Desktop::waitForWindow("xmessage");
    ASSERT_FALSE(id.isEmpty());
    Desktop::xdotool({"windowactivate", "--sync", id});
    pointAt(left_);
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);

    ToastCenter::shared().show(ToastKind::success, "Copied to clipboard");
    EXPECT_EQ(screenOf(ToastCenter::shared().panels().back()), right_);
    PinWindow* pin = PinWindow::show(filledImage(200, 100, Qt::red));
    EXPECT_EQ(screenOf(pin), right_);
    other.kill();
    other.waitForFinished();
}
