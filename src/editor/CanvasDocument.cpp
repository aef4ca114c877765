#include "editor/CanvasDocument.h"

#include "editor/ImageSpace.h"
#include "editor/Pixellate.h"

#include <QPainter>
#include <algorithm>

namespace {

QImage premultiplied(const QImage& image) {
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied) {
        return image;
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

CanvasDocument::CanvasDocument(const QImage& image)
    : baseImage_(premultiplied(image)), imagePixelSize_(image.size()) {}

const QImage& CanvasDocument::blurredImage() const {
    if (!blurredImage_) {
        blurredImage_ = makeBlurred(baseImage_);
    }
    return *blurredImage_;
}

void CanvasDocument::replaceImage(const QImage& image) {
    baseImage_ = premultiplied(image);
    imagePixelSize_ = QSizeF(image.size());
    blurredImage_ = makeBlurred(baseImage_);
}

QImage CanvasDocument::makeBlurred(const QImage& image) {
    const int cellSize = std::max(image.width(), image.height()) / 45;
    QImage blurred = pixellate(image, cellSize);
    return blurred.isNull() ? image : blurred;
}

void CanvasDocument::drawContent(QPainter& painter) const {
    const QRectF imageRect(QPointF(0, 0), imagePixelSize_);
    ImageSpace::drawUpright(painter, imageRect, [&](QPainter& p) {
        p.drawImage(QRectF(QPointF(0, 0), imagePixelSize_), baseImage_);
    });
    if (annotations.empty()) {
        return;
    }
    const QImage& blurred = blurredImage();
    for (const AnnotationRef& annotation : annotations) {
        annotation->draw(painter, &blurred);
    }
}

std::optional<QImage> CanvasDocument::renderRep() const {
    const int width = std::max(1, static_cast<int>(imagePixelSize_.width()));
    const int height = std::max(1, static_cast<int>(imagePixelSize_.height()));
    QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) {
        return std::nullopt;
    }
    bitmap.fill(Qt::transparent);
    QPainter painter;
    if (!painter.begin(&bitmap)) {
        return std::nullopt;
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    ImageSpace::enter(painter, imagePixelSize_.height());
    drawContent(painter);
    painter.end();
    return bitmap;
}
