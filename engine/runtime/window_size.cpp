/*
 * Parses a window size such as 540x960, giving nullopt for any other form.
 */
#include "engine/runtime/window_size.h"

namespace engine {

namespace {

// One side: 2 to 5 digits, the first not 0.
std::optional<int> ParseSide(std::string_view digits) {
    // Five digits keep the value at 99999 or less, and an empty side is refused before front()
    // reads it.
    if (digits.size() < 2 || digits.size() > 5 || digits.front() == '0') return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<WindowSize> ParseWindowSize(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const std::optional<int> width = ParseSide(text.substr(0, x));
    // In 540x960x2 the height part is 960x2, which ParseSide refuses at the x.
    const std::optional<int> height = ParseSide(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return WindowSize{*width, *height};
}

}  // namespace engine
