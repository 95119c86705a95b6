#pragma once

// The in-memory form of the store: each key holds either a whole number or a string.

#include <functional>
#include <map>
#include <string>
#include <variant>

namespace engine {

using PrefValue = std::variant<int, std::string>;
// std::less<> lets callers look keys up by std::string_view without building a std::string.
using PrefMap = std::map<std::string, PrefValue, std::less<>>;

}  // namespace engine
