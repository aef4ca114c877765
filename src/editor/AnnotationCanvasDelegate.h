#pragma once

#include "editor/Annotation.h"

#include <QRectF>

class AnnotationCanvasView;

// What the canvas tells its editor window.
class AnnotationCanvasDelegate {
public:
    virtual ~AnnotationCanvasDelegate() = default;

    // A text mark was placed; open an entry field at `viewRect` (canvas view space, y up) and
    // call finishText() when typing ends.
    virtual void canvasDidBeginTextEditing(const AnnotationRef& annotation,
                                           const QRectF& viewRect) = 0;

    // The marks or the undo history changed.
    virtual void canvasDidChange(AnnotationCanvasView& canvas) = 0;
};
