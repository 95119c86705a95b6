#pragma once
// The ten body parts, by body-part number, and the pairs in which the list offers them.
#include <array>
#include <string_view>

namespace game {

inline constexpr std::array<std::string_view, 10> kBodyPartTags = {
    "leftleg", "rightleg", "rainbow", "clay", "vindle", "hands", "lefteye", "righteye", "lips", "eyebrows"};

}  // namespace game
