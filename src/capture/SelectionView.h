#pragma once

#include "platform/Screens.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

class QScreen;

// One screen's overlay: the screen as it was when the selection began, dimmed, with the dragged
// rectangle cut clear, outlined and labelled with its size in points. Positions are kept in the
// view's own y-up space, like the rest of the capture logic.
class SelectionView : public QWidget {
public:
    struct Result {
        std::optional<QRectF> rect; // global, points, y up
        std::optional<ScreenInfo> screen;
        QImage frozen; // the screen's pixels the overlay showed
        // The screenshots could not be taken, so no overlay opened: what went wrong.
        std::optional<QString> error;
    };

    SelectionView(QScreen* screen, const ScreenInfo& info, const QImage& frozen);

    std::function<void(const Result&)> onFinish;

    // The gesture in view coordinates (y up), for the mouse handlers and for tests.
    void pressAt(QPointF viewPoint);
    void dragTo(QPointF viewPoint);
    void release();
    void cancel();
    QRectF currentRect() const { return currentRect_; }

    // The label under a selection: "W × H" in whole points, and its box (view space, y up).
    static QString sizeLabel(const QRectF& rect);
    static QRectF labelBox(const QRectF& rect, QSizeF textSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointF viewPoint(QPointF widgetPosition) const;
    void report(const Result& result);

    QPointer<QScreen> screen_;
    ScreenInfo info_;
    QImage frozen_;
    std::optional<QPointF> startPoint_;
    QRectF currentRect_;
};
