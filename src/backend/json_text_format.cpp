/*
 * Produces JSON value text by appending straight into a string the caller owns, so one buffer can
 * serve many values. The escaper walks the bytes once, copying runs that need no change and
 * checking multi-byte characters as it passes them. The value-text path builds on it: escape
 * first, then blank the quotes and trim. That order decides the result, since control characters
 * are already backslash text by the time the trimming looks for white space.
 */
#include "src/backend/json_text_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace game {

namespace {

bool IsTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence starting at `s[i]` (a byte of 0x80 or above), or 0.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    const std::size_t left = s.size() - i;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && IsContinuation(at(i + 1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !IsContinuation(at(i + 2))) return 0;
        const unsigned char c1 = at(i + 1);
        // After 0xE0 a second byte below 0xA0 would be an overlong form, and after 0xED one above
        // 0x9F would encode a surrogate (U+D800 to U+DFFF); UTF-8 forbids both.
        const bool ok = c == 0xE0 ? (c1 >= 0xA0 && c1 <= 0xBF) : c == 0xED ? (c1 >= 0x80 && c1 <= 0x9F) : IsContinuation(c1);
        return ok ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !IsContinuation(at(i + 2)) || !IsContinuation(at(i + 3))) return 0;
        const unsigned char c1 = at(i + 1);
        // The same idea for four bytes: 0xF0 needs at least 0x90 to avoid an overlong form, and
        // 0xF4 at most 0x8F to stay within U+10FFFF.
        const bool ok = c == 0xF0 ? (c1 >= 0x90 && c1 <= 0xBF) : c == 0xF4 ? (c1 >= 0x80 && c1 <= 0x8F) : IsContinuation(c1);
        return ok ? 4 : 0;
    }
    return 0;
}

}  // namespace

bool AppendJsonEscaped(std::string& out, std::string_view utf8) {
    // Start of the run not yet copied to `out`. For a, newline, b: the newline at index 1 flushes
    // "a", its escape is appended, the run restarts at 2, and the final flush adds "b".
    std::size_t plainFrom = 0;
    const auto flushPlain = [&](std::size_t upTo) { out.append(utf8.data() + plainFrom, upTo - plainFrom); };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(utf8, i);
            if (length == 0) return false;
            i += length;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        flushPlain(i);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(escape, sizeof escape);
            }
        }
        plainFrom = ++i;
    }
    flushPlain(utf8.size());
    return true;
}

void AppendWholeNumber(std::string& out, std::int64_t value) {
    // The longest 64-bit values take 20 characters, sign included, so the conversion cannot run
    // out of room and its error code needs no check.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

void AppendWholeNumber(std::string& out, std::uint64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

void AppendFloatNumber(std::string& out, double value) {
    // Must come before the conversion, which is defined for finite values only.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The library's own shortest-form conversion (Grisu2), the one its writer calls, so the
    // digits match the writer's even where Grisu2 is not the very shortest.
    std::array<char, 64> buffer{};
    char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), end);
}

void QuotesToSpacesTrimmed(std::string& text) {
    std::replace(text.begin(), text.end(), '"', ' ');
    // base() of the reverse search points just past the last character to keep. For text that is
    // all white space it is begin(), so everything is erased and the second search finds nothing
    // to do.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsTrimmedSpace).base();
    text.erase(last, text.end());
    const auto first = std::find_if_not(text.begin(), text.end(), IsTrimmedSpace);
    text.erase(text.begin(), first);
}

bool StringValueText(std::string& out, std::string_view utf8) {
    out.clear();
    if (!AppendJsonEscaped(out, utf8)) return false;
    // The quotes around the written string turn into spaces and are trimmed with the rest.
    QuotesToSpacesTrimmed(out);
    return true;
}

}  // namespace game
