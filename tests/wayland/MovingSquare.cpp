// A full-screen window for recording tests on Wayland desktops: on dark grey, a red square that
// steps 60 pixels to the right every 150 ms (wrapping at the right edge). Prints "shown" once on
// screen, and "press X Y" for each press of a mouse button.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class MovingSquare : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(40, 40, 40));
        const int span = std::max(1, (width() - 300) / 60);
        painter.fillRect(QRect(100 + (steps_ % span) * 60, 400, 180, 180), QColor(200, 30, 30));
        if (!announced_) {
            announced_ = true;
            QTimer::singleShot(500, [] { std::printf("shown\n"), std::fflush(stdout); });
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        std::printf("press %d %d\n", at.x(), at.y());
        std::fflush(stdout);
    }

public:
    void step() {
        ++steps_;
        update();
    }

private:
    int steps_ = 0;
    bool announced_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MovingSquare window;
    window.showFullScreen();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &window, &MovingSquare::step);
    timer.start(150);
    return app.exec();
}
