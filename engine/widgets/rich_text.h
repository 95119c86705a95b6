#pragma once
// The rich-text markup that labels understand: <color=NAME>...</color>, nested, where NAME
// is one of the usual colour names (red, green, blue, white, black, yellow, orange, ...) or
// #rrggbb / #rrggbbaa, optionally in quotes. The tags are not shown; anything that is not a
// well-formed colour tag is shown as written, so a stray "<" in a message stays visible.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct TextRun {
    std::string text;
    Color color;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The colour a tag names, or nullopt for a name it does not know.
std::optional<Color> ColorByName(std::string_view name);

// The visible text as runs of one colour each, in order; `base` colours text outside tags.
// Runs are never empty; adjacent runs of the same colour are merged.
std::vector<TextRun> ParseRichText(std::string_view markup, Color base);

// The visible text without its tags.
std::string VisibleText(std::string_view markup);

}  // namespace engine
