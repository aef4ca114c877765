// text-samples FOLDER [SHIFT]: writes the screen-text evaluation set (PNG crops with their true
// text) into FOLDER, for text-accuracy and for reading by eye. A SHIFT other than 0 makes a second
// set with the fonts, sizes, colours and texts dealt differently.
#include "ScreenTextSamples.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: text-samples FOLDER [SHIFT]\n", stderr);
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
    const int shift = argc == 3 ? std::atoi(argv[2]) : 0;
    for (const TextSample& sample : makeTextSamples(shift)) {
        if (!writeTextSample(sample, folder)) {
            std::fprintf(stderr, "text-samples: cannot write %s\n", qPrintable(sample.name));
            return 1;
        }
        ++written;
    }
    std::printf("%d samples in %s\n", written, argv[1]);
    return 0;
}
