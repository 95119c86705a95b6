#pragma once
// How a label's text is to be drawn, in frame pixels: what the renderer's text pictures are
// made from, and kept by.
#include <cstdint>
#include <string>

#include "engine/widgets/label.h"

namespace engine {

struct TextStyle {
    std::string text;
    int pixelSize = 16;
    int wrapWidth = 0;  // pixels; 0: no wrapping
    Label::Align align = Label::Align::Center;
    bool bold = false;
    bool richText = true;
    std::uint32_t rgba = 0x000000ff;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

}  // namespace engine
