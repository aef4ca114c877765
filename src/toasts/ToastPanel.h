#pragma once

#include "toasts/ToastKind.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class ClickThroughView;
class QLabel;
class QPushButton;

// One toast card: a frameless window above everything that never takes the keyboard focus.
class ToastPanel : public QWidget {
public:
    struct Timing {
        qreal scale = 1; // stretches every duration; tests make toasts quick with it
        bool reducedMotion = false;
    };

    ToastPanel(ToastKind kind, const QString& message, const std::optional<ToastAction>& action,
               Timing timing);

    ToastKind kind() const { return kind_; }
    const QString& message() const { return message_; }
    bool isTimerRunning() const { return timer_.isActive(); }
    QLabel* label() const { return label_; }
    QPushButton* button() const { return button_; }
    ClickThroughView* card() const { return card_; }

    // Called by the timer, a click on the card and the button; the centre removes the card.
    std::function<void(ToastPanel*)> onDismiss;

    void present();
    void restartTimer();
    // Fades out and hides; the panel then deletes itself.
    void dismissAnimated();
    void actionTapped();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void buildCard(const std::optional<ToastAction>& action);
    void requestDismiss();
    int fadeMs(int normalMs) const;

    ToastKind kind_;
    QString message_;
    Timing timing_;
    QTimer timer_;
    std::function<void()> pendingAction_;
    ClickThroughView* card_ = nullptr;
    QLabel* label_ = nullptr;
    QPushButton* button_ = nullptr;
};
