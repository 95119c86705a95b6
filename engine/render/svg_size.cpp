#include "engine/render/svg_size.h"

#include "engine/core/float_text.h"

namespace engine {

namespace {

constexpr float kDpi = 96.0f;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view SkipSpaces(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    return s;
}

// A number at the front of s (taken off it); nullopt if there is none.
std::optional<float> TakeNumber(std::string_view& s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    return TakeFloat(s);
}

enum class Length { Missing, Known, Unknown };

// A width or height attribute, in pixels. Missing for a percentage or zero (the viewBox's
// then counts, as for the rasteriser); Unknown for units relative to a font.
Length ParseLength(std::string_view text, float& out) {
    text = SkipSpaces(text);
    const std::optional<float> v = TakeNumber(text);
    if (!v) return Length::Unknown;
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    float perUnit = 0;
    if (text.empty() || text == "px") perUnit = 1;
    else if (text == "pt") perUnit = kDpi / 72.0f;
    else if (text == "pc") perUnit = kDpi / 6.0f;
    else if (text == "mm") perUnit = kDpi / 25.4f;
    else if (text == "cm") perUnit = kDpi / 2.54f;
    else if (text == "in") perUnit = kDpi;
    else if (text == "%") return Length::Missing;
    else return Length::Unknown;
    if (*v < 0) return Length::Unknown;
    if (*v == 0) return Length::Missing;
    out = *v * perUnit;
    return Length::Known;
}

// viewBox="min-x min-y width height", separated by spaces or commas.
std::optional<SvgSize> ParseViewBox(std::string_view text) {
    float v[4];
    for (float& n : v) {
        while (!text.empty() && (IsSpace(text.front()) || text.front() == ',')) text.remove_prefix(1);
        const std::optional<float> got = TakeNumber(text);
        if (!got) return std::nullopt;
        n = *got;
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return SvgSize{v[2], v[3]};
}

// The attributes of the first <svg ...> start tag, or nullopt.
std::optional<std::string_view> RootTag(std::string_view doc) {
    std::size_t at = 0;
    while ((at = doc.find('<', at)) != std::string_view::npos) {
        if (doc.substr(at, 4) == "<!--") {  // a comment may mention an <svg> that is not one
            at = doc.find("-->", at + 4);
            if (at == std::string_view::npos) return std::nullopt;
            continue;
        }
        if (doc.substr(at, 4) != "<svg") {
            ++at;
            continue;
        }
        const std::size_t after = at + 4;
        if (after < doc.size() && (IsSpace(doc[after]) || doc[after] == '>' || doc[after] == '/')) {
            // Quoted values may hold '>', so the tag ends at the first '>' outside quotes.
            char quote = 0;
            for (std::size_t i = after; i < doc.size(); ++i) {
                const char c = doc[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    return doc.substr(after, i - after);
                }
            }
            return std::nullopt;
        }
        at = after;
    }
    return std::nullopt;
}

bool IsNameChar(char c) { return !IsSpace(c) && c != '=' && c != '/' && c != '>'; }

}  // namespace

std::optional<SvgSize> ReadSvgSize(std::string_view document) {
    const std::optional<std::string_view> tag = RootTag(document);
    if (!tag) return std::nullopt;
    std::string_view rest = *tag;
    std::optional<std::string_view> width, height, viewBox;
    for (;;) {
        rest = SkipSpaces(rest);
        std::size_t n = 0;
        while (n < rest.size() && IsNameChar(rest[n])) ++n;
        if (n == 0) break;
        const std::string_view name = rest.substr(0, n);
        rest = SkipSpaces(rest.substr(n));
        if (rest.empty() || rest.front() != '=') continue;  // an attribute without a value
        rest = SkipSpaces(rest.substr(1));
        if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return std::nullopt;
        const char quote = rest.front();
        const std::size_t close = rest.find(quote, 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view value = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        if (name == "width") width = value;
        else if (name == "height") height = value;
        else if (name == "viewBox") viewBox = value;
    }
    SvgSize size;
    const Length w = width ? ParseLength(*width, size.width) : Length::Missing;
    const Length h = height ? ParseLength(*height, size.height) : Length::Missing;
    if (w == Length::Unknown || h == Length::Unknown) return std::nullopt;
    if (w == Length::Missing || h == Length::Missing) {
        const std::optional<SvgSize> box = viewBox ? ParseViewBox(*viewBox) : std::nullopt;
        if (!box) return std::nullopt;  // the rasteriser would measure the drawing itself
        if (w == Length::Missing) size.width = box->width;
        if (h == Length::Missing) size.height = box->height;
    }
    return size;
}

}  // namespace engine
