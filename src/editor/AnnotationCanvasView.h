#pragma once

#include "editor/Annotation.h"
#include "editor/CanvasDocument.h"
#include "editor/FitTransform.h"
#include "editor/UndoHistory.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

class AnnotationCanvasDelegate;

// The editing surface: shows the image fitted into the widget, turns mouse gestures into marks
// for the current tool, moves marks with `select`, keeps undo history and crops.
//
// Gestures are handled in image space; the Qt event handlers only convert positions. The
// mouseDown()… entry points are public so the gesture rules can be exercised directly.
class AnnotationCanvasView : public QWidget {
public:
    explicit AnnotationCanvasView(const QImage& image, QWidget* parent = nullptr);

    void setDelegate(AnnotationCanvasDelegate* delegate) { delegate_ = delegate; }

    Tool tool() const { return tool_; }
    void setTool(Tool tool);
    QColor strokeColor() const { return strokeColor_; }
    void setStrokeColor(const QColor& color) { strokeColor_ = color; }
    qreal strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(qreal width) { strokeWidth_ = width; }
    qreal textFontSize() const { return textFontSize_; }
    void setTextFontSize(qreal size) { textFontSize_ = size; }
    // Image space, origin at the press point; width and height are negative when dragged left
    // or down. Only drawn while `crop` is the tool.
    const std::optional<QRectF>& cropRect() const { return cropRect_; }
    void setCropRect(const std::optional<QRectF>& rect);

    const CanvasDocument& document() const { return document_; }
    // Callers may change the list through this; the picture of the marks is redrawn.
    AnnotationList& annotations() {
        marksChanged();
        return document_.annotations;
    }
    const AnnotationList& annotations() const { return document_.annotations; }
    QSizeF imagePixelSize() const { return document_.imagePixelSize(); }
    std::optional<QImage> renderRep() const { return document_.renderRep(); }

    std::size_t undoDepth() const { return history_.undoDepth(); }
    std::size_t redoDepth() const { return history_.redoDepth(); }
    void undo();
    void redo();

    qint64 stepCounter() const { return stepCounter_; }
    const AnnotationRef& draft() const { return draft_; }
    const AnnotationRef& hovered() const { return hovered_; }
    const AnnotationRef& movingAnnotation() const { return movingAnnotation_; }

    // Ends typing into `annotation`: a blank text removes the mark, anything else is kept as
    // typed.
    void finishText(const AnnotationRef& annotation, const QString& text);
    // Flattens every mark into the image and cuts it to the crop rectangle.
    void applyCrop();

    FitTransform fit() const;
    // The topmost mark whose bounds, grown by 6 image pixels, contain `imagePoint`.
    AnnotationRef hitTest(QPointF imagePoint) const;

    void mouseDown(QPointF imagePoint);
    void mouseDragged(QPointF imagePoint);
    void mouseUp();
    void mouseMoved(QPointF imagePoint);
    void mouseExited();

    // Image point under a widget position (Qt's y-down logical coordinates).
    QPointF imagePointAt(QPointF widgetPosition) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void pushUndo();
    QPointF insideImage(QPointF imagePoint) const;
    void changed();
    void marksChanged();
    void drawMarksLayer(QPainter& painter) const;
    void showCursor(Qt::CursorShape shape);
    bool needsBlurredCopy() const;
    QSize screenSize(QSize full) const;
    const QImage& screenBase() const;
    const QImage& screenBlurred() const;
    void drawOutline(QPainter& painter, const Annotation& mark, qreal scale) const;
    void drawCropOverlay(QPainter& painter) const;

    AnnotationCanvasDelegate* delegate_ = nullptr;
    CanvasDocument document_;
    UndoHistory history_;
    Tool tool_ = Tool::arrow;
    QColor strokeColor_;
    qreal strokeWidth_ = 6;
    qreal textFontSize_ = 40;
    AnnotationRef draft_;
    AnnotationRef movingAnnotation_;
    QPointF moveLastPoint_;
    bool moveDidBegin_ = false;
    qint64 stepCounter_ = 0;
    std::optional<QRectF> cropRect_;
    AnnotationRef hovered_;

    // Copies of the image and its pixellated twin scaled to the view: scaling a 4K image on
    // every repaint would make drawing sluggish.
    mutable QImage scaledBase_, scaledBlurred_;
    mutable qint64 scaledBaseKey_ = 0, scaledBlurredKey_ = 0;
    // The image with the committed marks as the view shows them. Redrawn only after the marks,
    // the image or the view size change, so dragging out a new mark repaints little.
    mutable QImage marksLayer_;
    mutable bool marksLayerDirty_ = true;
};
