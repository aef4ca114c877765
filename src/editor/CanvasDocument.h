#pragma once

#include "editor/Annotation.h"

#include <QImage>
#include <QSizeF>
#include <optional>

class QPainter;

// The picture being edited and the marks on it: everything needed to render the result, with
// or without a window. The editing canvas shows one of these.
class CanvasDocument {
public:
    explicit CanvasDocument(const QImage& image);

    const QImage& baseImage() const { return baseImage_; }
    // The extent of image space: one unit per pixel of the edited image.
    QSizeF imagePixelSize() const { return imagePixelSize_; }

    // Committed marks in drawing order, lowest first.
    AnnotationList annotations;

    // The pixellated copy that blur marks reveal; made on first use and kept until the image is
    // replaced.
    const QImage& blurredImage() const;

    // Swaps in a new picture (a crop) together with its pixellated copy.
    void replaceImage(const QImage& image);

    // The image with every committed mark drawn over it, as 8-bit premultiplied ARGB at the image's
    // pixel size. Nothing when the bitmap cannot be allocated.
    std::optional<QImage> renderRep() const;

    // Draws the image and the committed marks with `painter` already in image space.
    void drawContent(QPainter& painter) const;

    // The pixellated copy of `image`: cells of max(width, height) / 45 pixels. Returns `image`
    // itself when pixellation is impossible.
    static QImage makeBlurred(const QImage& image);

private:
    QImage baseImage_;
    QSizeF imagePixelSize_;
    mutable std::optional<QImage> blurredImage_;
};
