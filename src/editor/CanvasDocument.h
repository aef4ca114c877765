#pragma once

#include "editor/Annotation.h"
#include "editor/Pixellate.h"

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
    // The extent of image space: normally the image's pixel size; after a crop, the crop
    // rectangle's size, which may be fractional.
    QSizeF imagePixelSize() const { return imagePixelSize_; }

    // Committed marks in drawing order, lowest first.
    AnnotationList annotations;

    // The pixellated copy that blur marks reveal; made on first use and kept until the image is
    // replaced. Null when it could not be made (it is tried again on the next use).
    const PixelCells& blurredImage() const;

    // Swaps in a new picture stretched over `extent` (a crop), with its pixellated copy made now.
    void replaceImage(const QImage& image, QSizeF extent);

    // Everything one step of undo puts back. QImage is implicitly shared: a state holds the
    // picture without copying it.
    struct State {
        AnnotationList annotations;
        QImage baseImage;
        QSizeF imagePixelSize;
        PixelCells blurredImage;
    };
    // The current state; its list shares this document's marks.
    State state() const;
    void restore(State state);

    // The image with every committed mark drawn over it, as 8-bit premultiplied ARGB whose pixel
    // counts are imagePixelSize truncated (at least 1). Nothing when no bitmap can be made.
    std::optional<QImage> renderRep() const;

    // Draws `base` over the image rectangle and the committed marks over it, with `painter`
    // already in image space. `base` may be a copy pre-scaled for the screen; `blurred` is what
    // blur marks reveal (its extent is this document's).
    void drawContent(QPainter& painter, const QImage& base, ImageLayer blurred) const;

    // Side of the smallest pixellation cell: with less, words of up to 64 pixels (32-pixel text
    // on a screen at scale 2) can still be read through a blur.
    static constexpr int kMinimumBlurCell = 16;

    // The pixellated copy of `image`: cells of max(width, height) / 45 pixels, and never under
    // kMinimumBlurCell. Null when the image is null or memory runs out.
    static PixelCells makeBlurred(const QImage& image);

private:
    QImage baseImage_;
    QSizeF imagePixelSize_;
    mutable PixelCells blurredImage_;
};
