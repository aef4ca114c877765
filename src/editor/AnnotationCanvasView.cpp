/*
 * Turns left-button gestures into edits of a CanvasDocument and paints the result. The Qt event
 * handlers convert widget positions to image space through fit(), and mouseDown, mouseDragged and
 * mouseUp then act by tool: select moves the mark under the press, drag tools build a draft that
 * is committed on release, text, step and check commit at once, and crop sets cropRect_. Each
 * commit first pushes the document's prior state onto history_, and changed() marks the cached
 * layer dirty and tells the delegate. paintEvent rebuilds the cached layer of committed marks only
 * when needed, then draws the draft, the select outline and the crop overlay over it on every
 * repaint.
 */
#include "editor/AnnotationCanvasView.h"

#include "editor/AnnotationCanvasDelegate.h"
#include "shared/ImageSpace.h"
#include "platform/SystemPalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Image units added on every side of a mark's bounds before hitTest checks a point.
constexpr qreal kHitMargin = 6;
// A released drag mark is dropped when its bounds are under this in both width and height.
constexpr qreal kMinimumMarkSize = 3;
// applyCrop ignores a crop whose clipped width or height is at or below this.
constexpr qreal kMinimumCropSide = 4;

// Tools whose mark is sized by dragging and held in draft_ until release; text, step, check and
// crop are placed by mouseDown's switch instead.
bool isDragTool(Tool tool) {
    switch (tool) {
    case Tool::arrow:
    case Tool::rectangle:
    case Tool::ellipse:
    case Tool::line:
    case Tool::pen:
    case Tool::highlighter:
    case Tool::blur:
        return true;
    default:
        return false;
    }
}

bool isFreehand(Tool tool) {
    return tool == Tool::pen || tool == Tool::highlighter;
}

// Min edges inside, max edges outside.
bool containsHalfOpen(const QRectF& r, QPointF p) {
    // A point on the left or bottom edge is inside, one on the right or top edge is not: with left
    // 0 and width 10, x = 0 hits and x = 10 misses.
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() &&
           p.y() < r.top() + r.height();
}

// The max with 0 keeps the upper bound from falling below the lower one, which std::clamp
// requires. With an 800 x 600 extent, (-5, 700) becomes (0, 600).
QPointF clampedTo(QSizeF extent, QPointF p) {
    return QPointF(std::clamp(p.x(), 0.0, std::max(extent.width(), 0.0)),
                   std::clamp(p.y(), 0.0, std::max(extent.height(), 0.0)));
}

} // namespace

AnnotationCanvasView::AnnotationCanvasView(const QImage& image, QWidget* parent)
    : QWidget(parent), document_(image), strokeColor_(SystemPalette::color(SystemColor::red)) {
    // Tracking delivers moves with no button held, which drive hover in the select tool.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(1, 1);
}

void AnnotationCanvasView::setTool(Tool tool) {
    tool_ = tool;
    update();
}

void AnnotationCanvasView::setCropRect(const std::optional<QRectF>& rect) {
    cropRect_ = rect;
    update();
}

FitTransform AnnotationCanvasView::fit() const {
    return FitTransform{QSizeF(size()), document_.imagePixelSize()};
}

QPointF AnnotationCanvasView::imagePointAt(QPointF widgetPosition) const {
    // The widget position is first flipped into y-up view space using the widget height, then
    // mapped through the fit.
    return fit().toImage(ImageSpace::fromWidget(widgetPosition, height()));
}

QPointF AnnotationCanvasView::insideImage(QPointF p) const {
    // A crop is held to the picture, as image editors do: a press or drag in the margin around
    // it lands on its edge, so no crop frames a strip of nothing.
    return clampedTo(document_.imagePixelSize(), p);
}

AnnotationRef AnnotationCanvasView::hitTest(QPointF p) const {
    const AnnotationList& marks = document_.annotations;
    // Walks from the last mark to the first, so where bounds overlap the mark drawn on top wins;
    // null when nothing is hit.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        if (containsHalfOpen(grownRect((*it)->boundingRect(), kHitMargin), p)) {
            return *it;
        }
    }
    return nullptr;
}

void AnnotationCanvasView::pushUndo() {
    // Called before each edit so that undo returns to the document as it was just before it.
    history_.push(document_.state());
}

void AnnotationCanvasView::marksChanged() {
    // Only invalidates the cached layer; changed() also tells the delegate, so moving a mark
    // redraws on every drag step but reports once, on release.
    marksLayerDirty_ = true;
    update();
}

void AnnotationCanvasView::changed() {
    marksChanged();
    if (delegate_ != nullptr) {
        delegate_->canvasDidChange(*this);
    }
}

void AnnotationCanvasView::undo() {
    // The history receives the current state and yields the one to restore, or nothing when there
    // is no step, in which case the document stays as is.
    if (auto previous = history_.undo(document_.state())) {
        document_.restore(std::move(*previous));
        changed();
    }
}

void AnnotationCanvasView::redo() {
    if (auto next = history_.redo(document_.state())) {
        document_.restore(std::move(*next));
        changed();
    }
}

void AnnotationCanvasView::mouseDown(QPointF p) {
    // A press on empty space does nothing. On a mark, the undo step is deferred to the first drag,
    // so a click without movement adds none.
    if (tool_ == Tool::select) {
        if (AnnotationRef hit = hitTest(p)) {
            movingAnnotation_ = hit;
            moveLastPoint_ = p;
            moveDidBegin_ = false;
        }
        return;
    }
    if (isDragTool(tool_)) {
        // The draft stays out of the document until release and is drawn over the cached layer.
        // start and end both begin at the press, so a click alone gives a zero-size mark.
        draft_ = std::make_shared<Annotation>(tool_, strokeColor_, strokeWidth_);
        draft_->start = p;
        draft_->end = p;
        if (isFreehand(tool_)) {
            draft_->points = {p};
        }
        return;
    }
    switch (tool_) {
    case Tool::text: {
        // The undo step comes before the mark is added, so undo removes the text mark. The
        // delegate hears of the change only later, through finishText().
        pushUndo();
        auto mark = std::make_shared<Annotation>(Tool::text, strokeColor_, strokeWidth_);
        mark->fontSize = textFontSize_;
        mark->start = p;
        document_.annotations.push_back(mark);
        marksLayerDirty_ = true;
        if (delegate_ != nullptr) {
            const FitTransform f = fit();
            const QPointF at = f.toView(p);
            // The entry field sits at the press point in view space, 240 wide and the font size at
            // view scale plus 8 high: a 40 font at scale 0.5 gives 28.
            delegate_->canvasDidBeginTextEditing(
                mark, QRectF(at.x(), at.y(), 240, textFontSize_ * f.scale() + 8));
        }
        return;
    }
    case Tool::step:
    case Tool::check: {
        pushUndo();
        auto mark = std::make_shared<Annotation>(tool_, strokeColor_, strokeWidth_);
        mark->start = p;
        if (tool_ == Tool::step) {
            // Step numbers run 1, 2, 3 from the view's own counter, which is not part of the undo
            // state.
            mark->stepNumber = ++stepCounter_;
        }
        document_.annotations.push_back(mark);
        changed();
        return;
    }
    case Tool::crop: {
        const QPointF at = insideImage(p);
        // A zero-size rectangle at the clamped press point; dragging then sets its size.
        cropRect_ = QRectF(at.x(), at.y(), 0, 0);
        update();
        return;
    }
    default:
        return;
    }
}

void AnnotationCanvasView::mouseDragged(QPointF p) {
    if (movingAnnotation_) {
        if (!moveDidBegin_) {
            // The undo step is pushed once, at the first movement of a press on a mark.
            pushUndo();
            moveDidBegin_ = true;
        }
        // Moving by the change since the last event keeps the mark's offset from the pointer fixed
        // for the whole drag.
        movingAnnotation_->translate(p - moveLastPoint_);
        moveLastPoint_ = p;
        marksChanged();
    } else if (tool_ == Tool::crop && cropRect_) {
        const QPointF at = insideImage(p);
        // The size goes negative when dragged left or down: a press at (100, 100) dragged to (40,
        // 150) gives size (-60, 50).
        cropRect_->setSize(QSizeF(at.x() - cropRect_->x(), at.y() - cropRect_->y()));
        update();
    } else if (draft_) {
        if (isFreehand(draft_->type)) {
            draft_->points.push_back(p);
        } else {
            draft_->end = p;
        }
        update();
    }
}

void AnnotationCanvasView::mouseUp() {
    // A press that never moved adds no undo step and sends no change.
    if (movingAnnotation_) {
        movingAnnotation_.reset();
        if (moveDidBegin_) {
            changed();
        }
        moveDidBegin_ = false;
    } else if (tool_ == Tool::crop) {
        // The crop rectangle is kept until applyCrop() or setCropRect().
        update();
    } else if (draft_) {
        // Since draft_ is cleared here, the next repaint no longer draws it whether or not the
        // mark is kept.
        AnnotationRef mark = std::move(draft_);
        draft_.reset();
        const QRectF bounds = mark->boundingRect();
        // A freehand press with no drag holds one point. Both sides must be small to drop a mark,
        // so a 50-wide, 0-high line is kept.
        const bool tooFewPoints = isFreehand(mark->type) && mark->points.size() < 2;
        const bool tooSmall =
            bounds.width() < kMinimumMarkSize && bounds.height() < kMinimumMarkSize;
        if (tooFewPoints || tooSmall) {
            update();
            return;
        }
        pushUndo();
        document_.annotations.push_back(mark);
        changed();
    }
}

void AnnotationCanvasView::mouseMoved(QPointF p) {
    // Repaints only when the hovered mark changes; every other tool clears the hover.
    if (tool_ == Tool::select) {
        AnnotationRef hit = hitTest(p);
        if (hit != hovered_) {
            hovered_ = hit;
            update();
        }
        showCursor(hit ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    if (hovered_) {
        hovered_.reset();
        update();
    }
    showCursor(Qt::ArrowCursor);
}

void AnnotationCanvasView::mouseExited() {
    if (hovered_) {
        hovered_.reset();
        update();
    }
    showCursor(Qt::ArrowCursor);
}

void AnnotationCanvasView::showCursor(Qt::CursorShape shape) {
    setCursor(shape);
}

void AnnotationCanvasView::finishText(const AnnotationRef& annotation, const QString& text) {
    // A blank or whitespace-only text removes every list entry that is this same mark. Either way
    // changed() notifies the delegate.
    if (text.trimmed().isEmpty()) {
        AnnotationList& marks = document_.annotations;
        marks.erase(std::remove(marks.begin(), marks.end(), annotation), marks.end());
    } else {
        annotation->text = text;
    }
    changed();
}

void AnnotationCanvasView::applyCrop() {
    if (!cropRect_) {
        return;
    }
    // Normalizing turns a dragged-back rectangle positive, (100, 100, -60, 50) into (40, 100, 60,
    // 50), and the intersection drops any part outside the extent.
    const QRectF r =
        cropRect_->normalized().intersected(QRectF(QPointF(0, 0), document_.imagePixelSize()));
    if (r.width() <= kMinimumCropSide || r.height() <= kMinimumCropSide) {
        return;
    }
    pushUndo();
    // renderRep flattens the marks into the bitmap that is cut, which is why the list is cleared
    // after the swap.
    const std::optional<QImage> composed = document_.renderRep();
    if (!composed) {
        return;
    }
    // The crop in the bitmap's rows-from-the-top grid, grown to whole pixels.
    const QRectF exact = ImageSpace::toRaster(r, document_.imagePixelSize().height());
    // QRect's bottom-right corner is inclusive, hence the -1: an exact left of 10.4 and right of
    // 20.2 gives columns 10 through 20, 11 wide.
    const QRect pixels(
        QPoint(int(std::floor(exact.left())), int(std::floor(exact.top()))),
        QPoint(int(std::ceil(exact.right())) - 1, int(std::ceil(exact.bottom())) - 1));
    const QRect inside = pixels.intersected(composed->rect());
    if (inside.isEmpty()) {
        return;
    }
    // The cut pixels take on the crop's size in image units, which may be fractional.
    document_.replaceImage(composed->copy(inside), r.size());
    document_.annotations.clear();
    cropRect_.reset();
    hovered_.reset();
    tool_ = Tool::select;
    changed();
}

// --- Qt events -------------------------------------------------------------------------------

void AnnotationCanvasView::mousePressEvent(QMouseEvent* event) {
    // Other buttons are ignored, and so are their releases below.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    mouseDown(imagePointAt(event->position()));
}

void AnnotationCanvasView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = imagePointAt(event->position());
    // With the left button held, a move is a drag, whatever the window state.
    if (event->buttons() & Qt::LeftButton) {
        mouseDragged(p);
    } else if (isActiveWindow()) {
        // Hover follows the pointer only in the active window, like the desktop's own lists.
        mouseMoved(p);
    }
}

void AnnotationCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        mouseUp();
    }
}

void AnnotationCanvasView::leaveEvent(QEvent*) {
    mouseExited();
}

// --- Drawing ---------------------------------------------------------------------------------

bool AnnotationCanvasView::needsBlurredCopy() const {
    // A blur draft or committed blur mark is what calls for the pixellated copy; without one it is
    // not requested.
    if (draft_ && draft_->type == Tool::blur) {
        return true;
    }
    return std::any_of(document_.annotations.begin(), document_.annotations.end(),
                       [](const AnnotationRef& a) { return a->type == Tool::blur; });
}

QSize AnnotationCanvasView::screenSize(QSize full) const {
    // Device pixels the image fills on screen: 3840 x 2160 at fit scale 0.25 and ratio 2 gives
    // 1920 x 1080, never under 1.
    const qreal scale = fit().scale() * devicePixelRatioF();
    const QSize target(qMax(1, qRound(full.width() * scale)),
                       qMax(1, qRound(full.height() * scale)));
    if (target.width() >= full.width() || target.height() >= full.height()) {
        return full; // shown at or above its own size: nothing to save
    }
    return target;
}

const QImage& AnnotationCanvasView::screenBase() const {
    const QImage& full = document_.baseImage();
    const QSize target = screenSize(full.size());
    if (full.isNull() || target == full.size()) {
        return full;
    }
    // The scaled copy is remade only when the target size or the source's cache key changes, as it
    // does after a crop or restore.
    if (scaledBase_.size() != target || scaledBaseKey_ != full.cacheKey()) {
        scaledBase_ = full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaledBaseKey_ = full.cacheKey();
    }
    return scaledBase_;
}

const QImage& AnnotationCanvasView::screenBlurred() const {
    const PixelCells& cells = document_.blurredImage();
    const QSize target = screenSize(cells.sourceSize());
    // When the document has no pixellated copy the cache is emptied, so a blur mark falls back to
    // its plain fill.
    if (cells.isNull()) {
        scaledBlurred_ = QImage();
    } else if (scaledBlurred_.size() != target || scaledBlurredKey_ != cells.cells().cacheKey()) {
        scaledBlurred_ = cells.scaled(target);
        scaledBlurredKey_ = cells.cells().cacheKey();
    }
    return scaledBlurred_;
}

void AnnotationCanvasView::drawMarksLayer(QPainter& painter) const {
    const FitTransform f = fit();
    // Maps image space into the view, and the clip keeps marks from painting past the image.
    painter.translate(f.offset());
    painter.scale(f.scale(), f.scale());
    painter.setClipRect(QRectF(QPointF(0, 0), document_.imagePixelSize()));
    ImageLayer blurred;
    if (needsBlurredCopy()) {
        blurred.image = &screenBlurred();
    }
    document_.drawContent(painter, screenBase(), blurred);
}

void AnnotationCanvasView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QSize layerSize = size() * ratio;
    // The layer is rebuilt at device-pixel size when marks changed, the widget resized or the
    // screen's pixel ratio changed.
    if (marksLayerDirty_ || marksLayer_.size() != layerSize ||
        marksLayer_.devicePixelRatio() != ratio) {
        marksLayer_ = QImage(layerSize, QImage::Format_ARGB32_Premultiplied);
        marksLayer_.setDevicePixelRatio(ratio);
        marksLayer_.fill(Qt::transparent);
        QPainter layer(&marksLayer_);
        layer.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        ImageSpace::enter(layer, height());
        drawMarksLayer(layer);
        marksLayerDirty_ = false;
    }

    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), marksLayer_);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    ImageSpace::enter(painter, height()); // view space, y up
    const FitTransform f = fit();
    const qreal s = f.scale();
    const QSizeF extent = document_.imagePixelSize();

    painter.save();
    painter.translate(f.offset());
    painter.scale(s, s);
    painter.setClipRect(QRectF(QPointF(0, 0), extent));
    if (draft_) {
        ImageLayer blurred;
        // The extent lets the draft place the pixellated copy over the image.
        blurred.extent = extent;
        if (draft_->type == Tool::blur) {
            blurred.image = &screenBlurred();
        }
        draft_->draw(painter, &blurred);
    }
    if (tool_ == Tool::select) {
        // A mark being moved is outlined in preference to the hovered one.
        if (const AnnotationRef& outlined = movingAnnotation_ ? movingAnnotation_ : hovered_) {
            drawOutline(painter, *outlined, s);
        }
    }
    painter.restore();

    if (tool_ == Tool::crop && cropRect_) {
        // Drawn after restore(), so in view space over the whole widget.
        drawCropOverlay(painter);
    }
}

void AnnotationCanvasView::drawOutline(QPainter& painter, const Annotation& mark, qreal s) const {
    // Two view points wide with 6-point dashes and 4-point gaps, whatever the zoom.
    const qreal width = std::max(2 / s, 1.5);
    QPen pen(SystemPalette::color(SystemColor::blue), width);
    pen.setCapStyle(Qt::FlatCap); // Qt's default square caps would lengthen every dash
    // At scale 0.5 and width 4, dashes are 12/4 = 3 widths and gaps 8/4 = 2.
    pen.setDashPattern({(6 / s) / width, (4 / s) / width}); // Qt counts dashes in pen widths
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Four image units outside the mark's bounds.
    painter.drawRect(grownRect(mark.boundingRect(), 4));
}

void AnnotationCanvasView::drawCropOverlay(QPainter& painter) const {
    const QRectF v = fit().toViewRect(*cropRect_).normalized();
    QPainterPath outside;
    // Odd-even filling of the widget rectangle plus the crop leaves the crop undimmed and shades
    // the rest.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(QRectF(0, 0, width(), height()));
    outside.addRect(v);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.45f));
    painter.drawPath(outside);
    painter.setPen(QPen(SystemPalette::color(SystemColor::yellow), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(v);
}
