// text-samples FOLDER: writes the screen-text evaluation set (PNG crops with their true text) into
// FOLDER, for text-accuracy and for reading by eye.
#include "ScreenTextSamples.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: text-samples FOLDER\n", stderr);
        return 64;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "text-samples: cannot create %s\n", argv[1]);
        return 1;
    }
    int written = 0;
    for (const TextSample& sample : makeTextSamples()) {
        if (!writeTextSample(sample, folder)) {
            std::fprintf(stderr, "text-samples: cannot write %s\n", qPrintable(sample.name));
            return 1;
        }
        ++written;
    }
    std::printf("%d samples in %s\n", written, argv[1]);
    return 0;
}
