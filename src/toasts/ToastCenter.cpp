#include "toasts/ToastCenter.h"

#include "platform/Dispatch.h"
#include "platform/MotionPreference.h"
#include "platform/Screens.h"

#include <QPointer>
#include <algorithm>

ToastCenter& ToastCenter::shared() {
    static ToastCenter* center = new ToastCenter; // lives as long as the process
    return *center;
}

ToastCenter::ToastCenter() {
    MotionPreference::load();
}

void ToastCenter::show(ToastKind kind, const QString& message,
                       const std::optional<ToastAction>& action) {
    for (ToastPanel* panel : panels_) {
        if (panel->kind() == kind && panel->message() == message) {
            panel->restartTimer(); // the new action, if any, is dropped
            return;
        }
    }
    if (panels_.size() >= cap) {
        dismiss(panels_.front());
    }
    auto* panel = new ToastPanel(kind, message, action, {timeScale_, MotionPreference::reduced()});
    panel->onDismiss = [this](ToastPanel* p) { dismiss(p); };
    panels_.push_back(panel);
    layout();
    // Shown on the next turn of the event loop: a card evicted by a burst in the same turn never
    // costs a window on screen.
    QPointer<ToastPanel> later(panel);
    Dispatch::toMain([later] {
        if (later) {
            later->present();
        }
    });
}

void ToastCenter::dismiss(ToastPanel* panel) {
    panel->dismissAnimated();
    panels_.erase(std::remove(panels_.begin(), panels_.end(), panel), panels_.end());
    layout();
}

void ToastCenter::layout() {
    const std::optional<ScreenInfo> main = Screens::main();
    if (!main) {
        return;
    }
    const QRect frame = Screens::toQt(main->frame).toRect();
    int top = frame.top() + topOffset;
    for (ToastPanel* panel : panels_) {
        panel->move(qRound(frame.x() + frame.width() / 2.0 - panel->width() / 2.0), top);
        top += panel->height() + gap;
    }
}
