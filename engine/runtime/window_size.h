#pragma once
// The --window value: WIDTHxHEIGHT, each 2 to 5 digits without a leading zero ("540x960").
#include <optional>
#include <string_view>

namespace engine {

struct WindowSize {
    int width = 0, height = 0;
};

// The size, or nothing when `text` is not of that form.
std::optional<WindowSize> ParseWindowSize(std::string_view text);

}  // namespace engine
