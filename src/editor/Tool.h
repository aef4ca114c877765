#pragma once

#include <array>
#include <optional>

// The editor's tools. The raw values are stable: the editor window tags its buttons with them.
enum class Tool : int {
    select = 0,
    arrow = 1,
    rectangle = 2,
    ellipse = 3,
    line = 4,
    pen = 5,
    highlighter = 6,
    text = 7,
    blur = 8,
    step = 9,
    check = 10,
    crop = 11,
};

inline constexpr std::array<Tool, 12> allTools = {
    Tool::select,      Tool::arrow, Tool::rectangle, Tool::ellipse, Tool::line,  Tool::pen,
    Tool::highlighter, Tool::text,  Tool::blur,      Tool::step,    Tool::check, Tool::crop,
};

constexpr std::optional<Tool> toolFromRaw(int raw) {
    if (raw < 0 || raw >= static_cast<int>(allTools.size())) {
        return std::nullopt;
    }
    return static_cast<Tool>(raw);
}
