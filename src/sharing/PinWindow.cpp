/*
 * Floating image windows whose only owner is the static pins() list. show creates a pin, places
 * and shows it, then hands it to the list; closePin hides it and removes it from the list with
 * deferred deletion, and closeAll empties the list. The window size is baseSize_ times
 * currentScale_, which wheel events change. Painting stretches the image into a rounded clip, and
 * dragging moves the window by the offset recorded when the button was pressed.
 */
#include "sharing/PinWindow.h"

#include "platform/Screens.h"
#include "platform/WindowDesktops.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

// Never destroyed with the other statics: a pin must not outlive the application object, so the
// list is emptied at quit (closeAll) and otherwise left alone when the process ends.
std::vector<std::unique_ptr<PinWindow>>& pins() {
    // Allocated once and never freed, so no static destructor touches the pins.
    static auto* list = new std::vector<std::unique_ptr<PinWindow>>;
    return *list;
}

// A wheel notch is 120 eighths of a degree; it counts as 10 scroll points, so a notch zooms 5 %.
constexpr qreal kPointsPerNotch = 10;

} // namespace

const std::vector<std::unique_ptr<PinWindow>>& PinWindow::openPins() {
    return pins();
}

QSizeF PinWindow::baseSizeFor(QSizeF image) {
    // The width is floored at 1 so a zero-width image does not divide by zero.
    const qreal w1 = std::max<qreal>(image.width(), 1);
    const qreal aspect = image.height() / w1;
    const qreal wc = std::min<qreal>(image.width(), 520);
    const qreal hc = wc * aspect;
    // 1040×260 gives wc 520, aspect 0.25 and hc 130, so 520×130; 300×1200 gives hc 1200, which
    // falls through to the line below.
    if (hc <= 520) {
        return QSizeF(wc, hc);
    }
    // Here the height is fixed at 520 and the width follows the aspect: 300×1200 gives 520 / 4 =
    // 130 wide.
    return QSizeF(520 / std::max(aspect, 0.01), 520);
}

QPointF PinWindow::defaultTopLeft(QSizeF base, std::optional<QRectF> area) {
    if (!area) {
        return QPointF(120, 120);
    }
    // The area is in y-down Qt coordinates, so the pin sits 24 in from the right edge and 24 down
    // from the top.
    return QPointF(area->right() - base.width() - 24, area->top() + 24);
}

void PinWindow::closeAll() {
    // Each unique_ptr destroys its window as the list clears.
    pins().clear();
}

PinWindow* PinWindow::show(const QImage& image, std::optional<QPoint> at) {
    auto pin = std::make_unique<PinWindow>(image);
    const std::optional<ScreenInfo> main = Screens::main();
    // With no main screen there is no area, and the pin opens at (120, 120).
    const std::optional<QRectF> area =
        main ? std::optional<QRectF>(Screens::toQt(main->visibleFrame)) : std::nullopt;
    pin->move(at.value_or(defaultTopLeft(pin->baseSize_, area).toPoint()));
    WindowDesktops::prepareFloating(pin.get(), WindowDesktops::FloatingRole::pin);
    WindowDesktops::clipToRoundedShape(pin.get(), 6);
    pin->QWidget::show();
    pin->raise();
    pin->activateWindow();
    PinWindow* raw = pin.get();
    // The list now owns the pin; the returned pointer stays valid until closePin or closeAll.
    pins().push_back(std::move(pin));
    return raw;
}

PinWindow::PinWindow(const QImage& image)
    : QWidget(nullptr, WindowDesktops::floatingFlags(WindowDesktops::FloatingRole::pin)),
      image_(image), baseSize_(baseSizeFor(QSizeF(image.size()))) {
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Pictavo Pin"));
    setFocusPolicy(Qt::StrongFocus);
    // At least 1×1, even for an empty image.
    resize(std::max(1, qRound(baseSize_.width())), std::max(1, qRound(baseSize_.height())));
}

void PinWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The half-pixel inset puts the 1-pixel border stroke on pixel centres inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath rounded;
    rounded.addRoundedRect(bounds, 6, 6);
    painter.setClipPath(rounded);
    painter.drawImage(QRectF(rect()), image_); // each axis stretched to fill
    painter.setClipping(false);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.25f), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded);
}

void PinWindow::zoomBy(qreal delta) {
    // One wheel notch is a delta of 10, which adds 0.05; the scale stays between 0.2 and 4.
    currentScale_ = std::max(std::min(currentScale_ + delta * 0.005, 4.0), 0.2);
    resize(std::max(1, qRound(baseSize_.width() * currentScale_)),
           std::max(1, qRound(baseSize_.height() * currentScale_)));
    // The window shape depends on the size, so it is clipped again after each resize.
    WindowDesktops::clipToRoundedShape(this, 6);
}

void PinWindow::wheelEvent(QWheelEvent* event) {
    // A touchpad's pixel delta is used as it is; otherwise wheel notches of 120 are turned into 10
    // points each.
    const qreal delta = !event->pixelDelta().isNull()
                            ? event->pixelDelta().y()
                            : event->angleDelta().y() / 120.0 * kPointsPerNotch;
    zoomBy(delta);
    event->accept();
}

void PinWindow::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked off, so Ctrl+W counts only with no other modifier held.
    const bool ctrlW = event->key() == Qt::Key_W &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    if (ctrlW || event->key() == Qt::Key_Escape) {
        closePin();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // No window manager looks after a pin: it takes the keyboard and follows the pointer itself.
    activateWindow();
    // Keeps the pointer's offset from the window's corner so the window does not jump when the
    // drag starts.
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void PinWindow::mouseMoveEvent(QMouseEvent* event) {
    // Moves only while the left button is held.
    if (event->buttons() & Qt::LeftButton) {
        move(event->globalPosition().toPoint() - dragOffset_);
    }
}

void PinWindow::closePin() {
    hide();
    auto& list = pins();
    const auto it =
        std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
    if (it != list.end()) {
        // release hands the widget to deferred deletion, so erasing the now-empty pointer destroys
        // nothing while this handler is still running.
        it->release()->deleteLater(); // we are inside our own key handler
        list.erase(it);
    }
}
