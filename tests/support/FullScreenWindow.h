#pragma once

#include "support/EventLoop.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>

// A window over the whole screen that has the keyboard, as a video player or a slide show has:
// window managers stack it above every other managed window while it is focused.
class FullScreenWindow : public QWidget {
public:
    explicit FullScreenWindow(QColor color) : color_(color) {}

    // Shows it, gives it the focus and waits until the window manager has done both.
    bool showFocused() {
        showFullScreen();
        return focus();
    }
    bool focus() {
        raise();
        activateWindow();
        const bool focused =
            runEventLoopUntil([this] { return isActiveWindow() && isFullScreen(); }, 5000);
        settle();
        return focused;
    }
    // Lets the window manager and the server finish what they were asked to do.
    static void settle() {
        runEventLoopUntil([] { return false; }, 300);
    }

    // What the X server shows at `globalPoint` (Qt coordinates) right now.
    static QRgb screenPixel(QPoint globalPoint) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, globalPoint.x(), globalPoint.y(), 1, 1)
            .toImage()
            .pixel(0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};
