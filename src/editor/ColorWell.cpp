/*
 * Shows the current colour as a small rounded swatch on a fixed-size tool button. A click opens a
 * colour dialog that is not modal, and both its live changes and its final pick update the swatch
 * and emit colorChanged.
 */
#include "editor/ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

ColorWell::ColorWell(const QColor& initial, QWidget* parent) : QToolButton(parent) {
    setFixedSize(40, 26);
    setToolTip(tr("Color"));
    setAccessibleName(tr("Stroke color"));
    setColor(initial);
    connect(this, &QToolButton::clicked, this, &ColorWell::openPicker);
}

void ColorWell::setColor(const QColor& color) {
    color_ = color;
    // The pixmap is allocated in device pixels but drawn in logical ones, so the swatch stays
    // sharp on high-DPI screens.
    QPixmap swatch(QSize(28, 16) * devicePixelRatioF());
    swatch.setDevicePixelRatio(devicePixelRatioF());
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0, 0, 0, 90));
    painter.setBrush(color);
    // The half-pixel offset puts the one-pixel border on pixel centres, and 27 × 15 keeps it
    // inside the 28 × 16 pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 27, 15), 3, 3);
    painter.end();
    setIcon(swatch);
    setIconSize(QSize(28, 16));
}

void ColorWell::openPicker() {
    // Not modal, and never a nested event loop: the colour follows the picker live.
    auto* dialog = new QColorDialog(color_, window());
    // The dialog is parented to the top-level window and deletes itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const auto take = [this](const QColor& c) {
        // colorSelected usually repeats the last live colour, so this check keeps it from being
        // emitted twice.
        if (c.isValid() && c != color_) {
            setColor(c);
            emit colorChanged(c);
        }
    };
    connect(dialog, &QColorDialog::currentColorChanged, this, take);
    connect(dialog, &QColorDialog::colorSelected, this, take);
    dialog->show();
}
