#pragma once

#include "toasts/ToastKind.h"
#include "toasts/ToastPanel.h"

#include <optional>
#include <vector>

// The one notifier: every message to the user is a toast shown through here. Cards stack
// top-centre on the main screen, at most four, and a repeat of a shown message refreshes it.
class ToastCenter {
public:
    static constexpr std::size_t cap = 4;
    static constexpr int topOffset = 56;
    static constexpr int gap = 10;

    static ToastCenter& shared();

    void show(ToastKind kind, const QString& message,
              const std::optional<ToastAction>& action = {});

    // Cards on screen, oldest first.
    const std::vector<ToastPanel*>& panels() const { return panels_; }

    // Stretches every duration (tests run toasts quickly with a small scale).
    void setTimeScale(qreal scale) { timeScale_ = scale; }

private:
    ToastCenter();
    void layout();
    void dismiss(ToastPanel* panel);

    std::vector<ToastPanel*> panels_;
    qreal timeScale_ = 1;
};
