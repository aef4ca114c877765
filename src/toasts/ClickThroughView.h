#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

// The toast card's surface: a dark rounded card with an accent border. A press anywhere on it
// but its button calls onClick.
class ClickThroughView : public QWidget {
public:
    ClickThroughView(const QColor& accent, QWidget* parent);

    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor accent_;
};
