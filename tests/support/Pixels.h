#pragma once

#include <QImage>
#include <QPointF>
#include <cmath>
#include <cstdio>
#include <string>

// Reads rendered images the way the marks were placed: in image space, origin lower-left, y up.
// Premultiplied pixels come back as stored, which for opaque pixels is their colour.
inline QRgb pixelAt(const QImage& image, qreal x, qreal y) {
    const int column = int(std::floor(x));
    const int row = image.height() - 1 - int(std::floor(y));
    return image.pixel(column, row);
}

inline bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance &&
           std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

inline QImage filledImage(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Deterministic noise: every pixel differs from its neighbours, so any averaging shows.
inline QImage noiseImage(int w, int h, unsigned seed = 1) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    unsigned state = seed;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    return image;
}

// Where two images first differ, for a test's message; empty when they hold the same pixels.
inline std::string firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return "sizes " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and " +
               std::to_string(b.width()) + "x" + std::to_string(b.height());
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "at %d,%d: %08x and %08x", x, y, a.pixel(x, y),
                              b.pixel(x, y));
                return text;
            }
        }
    }
    return {};
}
