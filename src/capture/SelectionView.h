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

    // `dimmed` is `frozen` as the overlay shows it outside the selection (see dimmed()); without
    // it the shade is painted over `frozen` each time.
    SelectionView(QScreen* screen, const ScreenInfo& info, const QImage& frozen,
                  const QImage& dimmed = QImage());

    // The screenshot under the overlay's shade, black at alpha 0.28, made once (off the main
    // thread) so that painting the overlay is a copy of pixels.
    static QImage dimmed(const QImage& frozen);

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
    // Nothing here looks different with or without focus: QWidget would repaint the whole screen.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPointF viewPoint(QPointF widgetPosition) const;
    // The part of the window the selection, its outline and its label cover now (y down).
    QRect selectionArea() const;
    void selectionChanged();
    void report(const Result& result);

    QPointer<QScreen> screen_;
    ScreenInfo info_;
    QImage frozen_;
    QImage dimmed_;
    bool paintedSinceShown_ = false;
    QRect painted_; // where the selection, its outline and its label were last drawn (y down)
    std::optional<QPointF> startPoint_;
    QRectF currentRect_;
};
