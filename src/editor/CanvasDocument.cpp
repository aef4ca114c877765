/*
 * Holds the edited picture, its extent in image units and a pixellated copy, and paints them with
 * the marks. Pictures are kept as premultiplied ARGB; the copy is made lazily, or at once when a
 * crop replaces the image. state() and restore() carry all four parts for undo. renderRep paints
 * the full-size picture into a new bitmap through drawContent, which the canvas view also calls
 * with screen-scaled images.
 */
#include "editor/CanvasDocument.h"

#include "shared/ImageSpace.h"
#include "editor/Pixellate.h"

#include <QPainter>
#include <algorithm>

namespace {

QImage premultiplied(const QImage& image) {
    // Null images and images already in the format are returned as they are.
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied) {
        return image;
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

CanvasDocument::CanvasDocument(const QImage& image)
    : baseImage_(premultiplied(image)), imagePixelSize_(image.size()) {}

const PixelCells& CanvasDocument::blurredImage() const {
    // A null copy is rebuilt on each call until one is made.
    if (blurredImage_.isNull()) {
        blurredImage_ = makeBlurred(baseImage_);
    }
    return blurredImage_;
}

void CanvasDocument::replaceImage(const QImage& image, QSizeF extent) {
    baseImage_ = premultiplied(image);
    imagePixelSize_ = extent;
    blurredImage_ = makeBlurred(baseImage_);
}

CanvasDocument::State CanvasDocument::state() const {
    return State{annotations, baseImage_, imagePixelSize_, blurredImage_};
}

void CanvasDocument::restore(State state) {
    annotations = std::move(state.annotations);
    baseImage_ = std::move(state.baseImage);
    imagePixelSize_ = state.imagePixelSize;
    blurredImage_ = std::move(state.blurredImage);
}

PixelCells CanvasDocument::makeBlurred(const QImage& image) {
    // 3840 x 2160 gives 3840 / 45 = 85-pixel cells; 400 x 300 gives 8, raised to 16.
    const int cellSize = std::max(std::max(image.width(), image.height()) / 45, kMinimumBlurCell);
    return PixelCells::average(image, cellSize);
}

void CanvasDocument::drawContent(QPainter& painter, const QImage& base, ImageLayer blurred) const {
    const QRectF imageRect(QPointF(0, 0), imagePixelSize_);
    ImageSpace::drawUpright(painter, imageRect, [&](QPainter& p) {
        // The base is stretched over the extent whatever its pixel size, so a screen-scaled copy
        // lands where the full image would.
        p.drawImage(QRectF(QPointF(0, 0), imagePixelSize_), base);
    });
    // Every mark, blur or not, gets the same layer with this document's extent.
    blurred.extent = imagePixelSize_;
    for (const AnnotationRef& annotation : annotations) {
        annotation->draw(painter, &blurred);
    }
}

std::optional<QImage> CanvasDocument::renderRep() const {
    // The extent is truncated: 60.5 x 50 gives a 60 x 50 bitmap.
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
    // One unit of image space per pixel, unless a crop left a fractional extent: then the
    // truncated bitmap still shows all of it, very slightly scaled.
    if (!imagePixelSize_.isEmpty()) {
        painter.scale(width / imagePixelSize_.width(), height / imagePixelSize_.height());
    }
    ImageSpace::enter(painter, imagePixelSize_.height());
    // The pixellated copy is made only once a mark needs it.
    ImageLayer blurred;
    // No marks means no blur marks, so the copy is not made.
    if (!annotations.empty()) {
        blurred.cells = &blurredImage();
    }
    drawContent(painter, baseImage_, blurred);
    painter.end();
    return bitmap;
}
