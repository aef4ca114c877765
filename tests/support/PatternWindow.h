#pragma once

#include <QPainter>
#include <QWidget>

// A window that paints known colours at exactly the place a test gives it (it bypasses the
// window manager): red in its top-left quarter, green elsewhere.
class PatternWindow : public QWidget {
public:
    static constexpr QRgb red = 0xffc81e1e;   // qRgb(200, 30, 30)
    static constexpr QRgb green = 0xff14a05a; // qRgb(20, 160, 90)

    PatternWindow()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(green));
        p.fillRect(0, 0, width() / 2, height() / 2, QColor(red));
    }
};
