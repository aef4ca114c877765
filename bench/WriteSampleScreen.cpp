// show-sample-screen WIDTH HEIGHT: covers the test X server's screen with the synthetic desktop
// the benchmarks use, in a window bypassing the window manager, until it is killed. With a third
// argument it writes the picture to that PNG file instead.
#include "SyntheticScreenshot.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        return 64;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    if (argc == 4) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QImage picture = syntheticScreenshot(width, height);
    if (argc == 4) {
        return picture.save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    QLabel view(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    view.setPixmap(QPixmap::fromImage(picture));
    view.setGeometry(0, 0, width, height);
    view.show();
    return QApplication::exec();
}
