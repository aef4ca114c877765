/*
 * Paints the toast card's rounded surface and turns any press that reaches it into a call of
 * onClick.
 */
#include "toasts/ClickThroughView.h"

#include <QMouseEvent>
#include <QPainter>

ClickThroughView::ClickThroughView(const QColor& accent, QWidget* parent)
    : QWidget(parent), accent_(accent) {}

void ClickThroughView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = accent_;
    border.setAlphaF(0.55f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(QColor::fromRgbF(0.11f, 0.11f, 0.11f, 0.98f));
    // The half-pixel inset puts the 1-pixel border fully inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void ClickThroughView::mousePressEvent(QMouseEvent* event) {
    // The press is accepted so it stops here; with no onClick set, it is simply swallowed.
    event->accept();
    if (onClick) {
        onClick();
    }
}
