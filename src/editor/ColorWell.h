#pragma once

#include <QColor>
#include <QToolButton>

// A swatch of the current stroke colour; a click opens the colour picker.
class ColorWell : public QToolButton {
    Q_OBJECT

public:
    ColorWell(const QColor& initial, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);

signals:
    void colorChanged(const QColor& color);

private:
    void openPicker();

    QColor color_;
};
