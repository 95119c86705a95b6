/*
 * Splits marked-up text into coloured runs in one pass from left to right. ParseRichText keeps a
 * stack of open colours and the start of the text not yet emitted; each accepted tag emits that
 * text in the current colour before the stack changes. Colour names and hex values are resolved by
 * ColorByName, and a tag it cannot resolve stays in the text.
 */
#include "engine/widgets/rich_text.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};

// The names rich text commonly accepts, with their usual web values ("green" is the dark
// #008000; "lime" is the bright one).
constexpr NamedColor kNames[] = {
    {"aqua", 0x00ffff},   {"black", 0x000000}, {"blue", 0x0000ff},      {"brown", 0xa52a2a},  {"cyan", 0x00ffff},
    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff}, {"green", 0x008000}, {"grey", 0x808080},   {"gray", 0x808080},
    {"lightblue", 0xadd8e6}, {"lime", 0x00ff00}, {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"navy", 0x000080},
    {"olive", 0x808000},  {"orange", 0xffa500}, {"purple", 0x800080},   {"red", 0xff0000},    {"silver", 0xc0c0c0},
    {"teal", 0x008080},   {"white", 0xffffff}, {"yellow", 0xffff00},
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Color> HexColor(std::string_view hex) {
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    // Alpha starts at 1 so that six digits give an opaque colour: "ff8000" becomes 1, 128/255, 0,
    // 1.
    float channels[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

void Append(std::vector<TextRun>& runs, std::string_view text, Color color) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().color == color)
        runs.back().text += text;
    else
        runs.push_back({std::string(text), color});
}

}  // namespace

std::optional<Color> ColorByName(std::string_view name) {
    // Only a matching pair of quotes is removed; the size test keeps a lone quote from counting as
    // both ends.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    if (!name.empty() && name[0] == '#') return HexColor(name.substr(1));
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& n : kNames)
        if (n.name == lower)
            return Color{static_cast<float>((n.rgb >> 16) & 0xff) / 255.0f, static_cast<float>((n.rgb >> 8) & 0xff) / 255.0f,
                         static_cast<float>(n.rgb & 0xff) / 255.0f, 1.0f};
    return std::nullopt;
}

std::vector<TextRun> ParseRichText(std::string_view markup, Color base) {
    std::vector<TextRun> runs;
    // `base` is never popped, so back() is valid throughout and a "/color" with nothing open is
    // shown as text.
    std::vector<Color> stack{base};
    std::size_t plainStart = 0;
    std::size_t i = 0;
    auto flush = [&](std::size_t end) {
        Append(runs, markup.substr(plainStart, end - plainStart), stack.back());
    };
    while (i < markup.size()) {
        if (markup[i] != '<') {
            ++i;
            continue;
        }
        const std::size_t close = markup.find('>', i);
        // Without a later '>' no tag can be complete, so the final flush takes the rest.
        if (close == std::string_view::npos) break;
        const std::string_view tag = markup.substr(i + 1, close - i - 1);
        if (tag.starts_with("color=")) {
            if (auto c = ColorByName(tag.substr(6))) {
                flush(i);
                stack.push_back(*c);
                i = plainStart = close + 1;
                continue;
            }
        } else if (tag == "/color" && stack.size() > 1) {
            flush(i);
            stack.pop_back();
            i = plainStart = close + 1;
            continue;
        }
        // Moves one character, not past the '>', so in "a < <color=red>b" the stray '<' does not
        // swallow the real tag after it.
        ++i;  // not a tag this markup knows: shown as text
    }
    // A colour left open runs to the end of the text.
    flush(markup.size());
    return runs;
}

std::string VisibleText(std::string_view markup) {
    std::string out;
    for (auto& r : ParseRichText(markup, Color{})) out += r.text;
    return out;
}

}  // namespace engine
