#pragma once
// How a label's text is to be drawn, in frame pixels: what the renderer's text pictures are
// made from, and kept by.
#include <cstdint>
#include <functional>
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

struct TextStyleHash {
    std::size_t operator()(const TextStyle& s) const {
        std::size_t h = std::hash<std::string>()(s.text);
        for (std::uint64_t v : {std::uint64_t(s.pixelSize), std::uint64_t(s.wrapWidth), std::uint64_t(s.align), std::uint64_t(s.bold),
                                std::uint64_t(s.richText), std::uint64_t(s.rgba)})
            h = (h ^ v) * 1099511628211ull;
        return h;
    }
};

}  // namespace engine
