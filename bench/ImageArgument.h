#pragma once

#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>

// The picture a command-line program was given, or a null image after saying on standard error
// why it could not be read.
inline QImage readImageArgument(const char* program, const char* path) {
    QImageReader reader(QString::fromLocal8Bit(path));
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", program, path,
                     qPrintable(reader.errorString()));
    }
    return image;
}
