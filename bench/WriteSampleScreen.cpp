// show-sample-screen WIDTH HEIGHT [--photo] [OUT.png]: covers the test X server's screen with the
// synthetic desktop the benchmarks use, in a window bypassing the window manager, until it is
// killed, saying "shown" once it is; --photo gives it a photo wallpaper. With OUT.png it writes the
// picture there instead.
#include "SyntheticScreenshot.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        return 64;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    Wallpaper wallpaper = Wallpaper::gradient;
    const char* out = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--photo") == 0) {
            wallpaper = Wallpaper::photo;
        } else {
            out = argv[i];
        }
    }
    if (out != nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QImage picture = syntheticScreenshot(width, height, wallpaper);
    if (out != nullptr) {
        return picture.save(QString::fromLocal8Bit(out)) ? 0 : 1;
    }
    QLabel view(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    view.setPixmap(QPixmap::fromImage(picture));
    view.setGeometry(0, 0, width, height);
    view.show();
    // "shown" on standard output once the picture is on the screen, for scripts to wait on.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (view.windowHandle() != nullptr && view.windowHandle()->isExposed()) {
            poll.stop();
            QTimer::singleShot(300, [] { std::fputs("shown\n", stdout), std::fflush(stdout); });
        }
    });
    poll.start(20);
    return QApplication::exec();
}
