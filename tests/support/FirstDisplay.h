#pragma once

#include "platform/ScreenCapture.h"

#include <optional>

// The X server's first display, as the capture service lists it; nothing without a server.
inline std::optional<ScreenCapture::Display> firstDisplay() {
    const auto listed = ScreenCapture::displays();
    const auto* displays = std::get_if<std::vector<ScreenCapture::Display>>(&listed);
    if (displays == nullptr || displays->empty()) {
        return std::nullopt;
    }
    return displays->front();
}
