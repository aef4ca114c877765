#pragma once

// Codes for tests, drawn with ZXing's own writer: each module a square of `modulePixels`, black
// on white, with a quiet zone of `marginModules` modules.
#define ZX_USE_UTF8
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <string>
#include <utility>
#include <vector>

inline QImage codeImage(ZXing::BarcodeFormat format, const std::string& content, int modulePixels,
                        int marginModules = 4,
                        ZXing::CharacterSet encoding = ZXing::CharacterSet::Unknown) {
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(marginModules);
    if (encoding != ZXing::CharacterSet::Unknown) {
        writer.setEncoding(encoding);
    }
    const ZXing::BitMatrix modules = writer.encode(content, 0, 0);
    QImage image(modules.width() * modulePixels, modules.height() * modulePixels,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < modules.height(); ++y) {
        for (int x = 0; x < modules.width(); ++x) {
            if (modules.get(x, y)) {
                painter.fillRect(x * modulePixels, y * modulePixels, modulePixels, modulePixels,
                                 Qt::black);
            }
        }
    }
    return image;
}

inline QImage invertedImage(QImage image) {
    image.invertPixels();
    return image;
}

// A page of `size` filled with `fill`, lines of small text all over it when `withText`, and the
// pictures placed where given (each on a clear margin of `clearance` pixels of the fill).
inline QImage pageWith(QSize size, const std::vector<std::pair<QImage, QPoint>>& pictures,
                       bool withText, QColor fill = Qt::white, int clearance = 8) {
    QImage page(size, QImage::Format_RGB32);
    page.fill(fill);
    QPainter painter(&page);
    if (withText) {
        QFont font("DejaVu Sans");
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(fill.lightness() > 128 ? Qt::black : Qt::white);
        const QString words =
            QString("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed "
                    "do eiusmod tempor incididunt ut labore et dolore magna. ")
                .repeated(1 + size.width() / 600);
        for (int y = 20; y < size.height(); y += 18) {
            painter.drawText(10, y, words);
        }
    }
    for (const auto& [picture, at] : pictures) {
        painter.fillRect(
            QRect(at, picture.size()).adjusted(-clearance, -clearance, clearance, clearance), fill);
        painter.drawImage(at, picture);
    }
    return page;
}
