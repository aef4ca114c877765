// make-gif-clip OUT_DIR: writes the evaluation clip of the GIF benchmarks (600 frames of a desktop,
// 900 × 563, see GifClip.h) as OUT_DIR/frame-0000.png … frame-0599.png, for encode-gif, gif-quality
// and other encoders to read.
#include "GifClip.h"
#include "platform/PngEncoder.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 64;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "make-gif-clip: cannot create %s\n", argv[1]);
        return 1;
    }
    GifClip clip;
    for (int i = 0; i < GifClip::frameCount; ++i) {
        const QString path = out.filePath(QStringLiteral("frame-%1.png").arg(i, 4, 10, QChar('0')));
        if (!PngEncoder::write(clip.frame(i), path)) {
            std::fprintf(stderr, "make-gif-clip: cannot write %s\n",
                         path.toLocal8Bit().constData());
            return 1;
        }
    }
    std::printf("%d frames in %s\n", GifClip::frameCount, argv[1]);
    return 0;
}
