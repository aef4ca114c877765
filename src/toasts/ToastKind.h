/*
 * Toast kinds, the one button a card may carry, and per kind the symbol name, accent colour and
 * display time.
 */
#pragma once

#include "platform/SystemPalette.h"

#include <QString>
#include <functional>

enum class ToastKind { success, error, warning, info };

// A toast's one button.
struct ToastAction {
    QString title;
    std::function<void()> handler;
};

namespace ToastStyle {

// Each switch here names all four kinds and has no default, so switch-coverage warnings flag a
// kind added later.
inline const char* symbol(ToastKind kind) {
    switch (kind) {
    case ToastKind::success:
        return "checkmark.circle.fill";
    case ToastKind::error:
        return "exclamationmark.circle.fill";
    case ToastKind::warning:
        return "exclamationmark.triangle.fill";
    case ToastKind::info:
        return "info.circle.fill";
    }
    return "";
}

inline SystemColor accent(ToastKind kind) {
    switch (kind) {
    case ToastKind::success:
        return SystemColor::green;
    case ToastKind::error:
        return SystemColor::red;
    case ToastKind::warning:
        return SystemColor::orange;
    case ToastKind::info:
        return SystemColor::teal;
    }
    // Gray is returned only for a value outside the four enumerators.
    return SystemColor::gray;
}

// How long a card stays, in milliseconds: errors longest, as they matter most.
inline int displayTimeMs(ToastKind kind) {
    switch (kind) {
    case ToastKind::error:
        return 6000;
    case ToastKind::warning:
        return 5000;
    case ToastKind::success:
    case ToastKind::info:
        return 3000;
    }
    // A value outside the enumerators gets the shortest time, the same as success and info.
    return 3000;
}

} // namespace ToastStyle
