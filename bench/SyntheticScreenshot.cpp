/*
 * Paints a deterministic desktop-like test picture: a gradient or noisy photo-style wallpaper, six
 * overlapping light windows, each with a title bar, 26 lines of random words and four buttons, and
 * a noisy colour-ramp photo near the bottom-right corner. The geometry is laid out for a 1920-wide
 * screen and multiplied by width / 1920, so a 3840-wide call doubles every size. Fixed seeds (3
 * for the wallpaper, 7 for the words and the photo noise) make every call with the same arguments
 * give the same pixels. screenshot4k builds the 4K picture on its first call and returns that same
 * image on every later call.
 */
#include "SyntheticScreenshot.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace {

// u and v map every pixel into a 1920 × 1080 frame, so the waves have the same shape at any
// resolution. Each channel adds uniform noise from −4 to +4 (bounded(9) − 4) before it is clamped
// to 0–255.
QImage photoWallpaper(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(3);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = x * 1920.0 / width, v = y * 1080.0 / height;
            const auto channel = [&](double base, double a, double b) {
                const double smooth =
                    base + 55 * std::sin(u / a + v / b) + 25 * std::cos(v / (a * 0.7));
                return std::clamp(int(smooth) + int(random.bounded(9)) - 4, 0, 255);
            };
            line[x] = qRgb(channel(110, 173, 311), channel(120, 229, 157), channel(100, 97, 401));
        }
    }
    return image;
}

} // namespace

QImage syntheticScreenshot(int width, int height, Wallpaper kind) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (kind == Wallpaper::photo) {
        p.drawImage(0, 0, photoWallpaper(width, height));
    } else {
        QLinearGradient wallpaper(0, 0, width, height);
        wallpaper.setColorAt(0, QColor(30, 60, 110));
        wallpaper.setColorAt(1, QColor(120, 40, 90));
        p.fillRect(image.rect(), wallpaper);
    }

    // One generator feeds both the word choice and the photo noise, so changing how many words are
    // drawn also changes the photo's pixels.
    QRandomGenerator random(7);
    const qreal scale = width / 1920.0;
    QFont font("DejaVu Sans");
    font.setPixelSize(int(13 * scale));
    p.setFont(font);
    const QStringList words = {"capture", "window", "the", "of",   "settings", "Pictavo", "file",
                               "editor",  "2026",   "and", "open", "share",    "upload",  "recent"};
    // Window w sits 280 × scale right of and 120 × scale below the previous one, and each is
    // painted over the one before. At 4K the sixth window starts at (2920, 1280).
    for (int w = 0; w < 6; ++w) {
        const QRect frame(int((60 + w * 280) * scale), int((40 + w * 120) * scale),
                          int(900 * scale), int(560 * scale));
        p.fillRect(frame, QColor(250, 250, 250));
        p.fillRect(QRect(frame.topLeft(), QSize(frame.width(), int(34 * scale))),
                   QColor(225, 225, 228));
        p.setPen(QColor(30, 30, 30));
        for (int line = 0; line < 26; ++line) {
            QString text;
            for (int k = 0; k < 12; ++k) {
                text += words[int(random.bounded(words.size()))] + ' ';
            }
            // Baselines start 60 units below the window top and step down by 19. The 26th falls at
            // 535, inside the 560-unit window.
            p.drawText(QPointF(frame.left() + 16 * scale, frame.top() + (60 + line * 19) * scale),
                       text);
        }
        for (int b = 0; b < 4; ++b) {
            const QRectF button(frame.right() - (120 + b * 110) * scale,
                                frame.bottom() - 44 * scale, 96 * scale, 30 * scale);
            // The rightmost button (b = 0) gets the blue fill; the other three are light grey.
            p.setBrush(b == 0 ? QColor(0, 122, 255) : QColor(235, 235, 238));
            p.setPen(QColor(190, 190, 195));
            p.drawRoundedRect(button, 6 * scale, 6 * scale);
        }
    }
    // A photo: smooth shapes with sensor-like noise, the hardest part for PNG.
    QImage photo(int(640 * scale), int(400 * scale), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // The red channel is a horizontal ramp, the green a vertical ramp and the blue sits
            // near 140. Each is shifted by the same noise of 0–11 and wrapped with % 256.
            const int n = int(random.bounded(12));
            line[x] = qRgb((x * 255 / photo.width() + n) % 256,
                           (y * 255 / photo.height() + n) % 256, (140 + n) % 256);
        }
    }
    // At 4K the 1280 × 800 photo lands at (2400, 1120).
    p.drawImage(QPointF(width - photo.width() - 80 * scale, height - photo.height() - 120 * scale),
                photo);
    p.end();
    return image;
}

const QImage& screenshot4k() {
    // This is a function-local static: it is built on the first call, and C++ runs that
    // initialization once even with concurrent callers.
    static const QImage image = syntheticScreenshot(3840, 2160);
    return image;
}
