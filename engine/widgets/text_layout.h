#pragma once
// Breaks rich-text runs into lines that fit a width: at spaces, at line breaks ("\n"), and
// inside a word only when the word alone is wider than the line. Measuring is left to the
// caller (the font), so the rules can be tested without one.
#include <functional>
#include <string_view>
#include <vector>

#include "engine/widgets/rich_text.h"

namespace engine {

struct TextLine {
    std::vector<TextRun> runs;  // may be empty (a blank line)
    float width = 0;
};

using MeasureText = std::function<float(std::string_view text)>;

// maxWidth <= 0: no wrapping, only the text's own line breaks.
std::vector<TextLine> LayoutText(const std::vector<TextRun>& runs, float maxWidth, const MeasureText& measure);

// The byte length of the UTF-8 character starting at s[i] (1 for a stray byte).
std::size_t Utf8CharLength(std::string_view s, std::size_t i);

}  // namespace engine
