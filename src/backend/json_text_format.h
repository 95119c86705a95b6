#pragma once
// Writing single JSON values back as text exactly as the JSON library's writer does (compact,
// non-ASCII kept as it is), without building the writer: the answer readers need the written
// form of thousands of small values per answer, and the writer costs more than the value.
#include <cstdint>
#include <string>
#include <string_view>

namespace game {

// Appends `utf8` as the writer writes a string's content (without the surrounding quotes):
// backslash, double quote, \b \t \n \f \r as two-character escapes, every other character
// below 0x20 as \u00xx (lower-case hex), everything else as it is. Returns false, with `out`
// partly written, when `utf8` is not valid UTF-8: the writer replaces such bytes, and callers
// leave that rare case to it.
bool AppendJsonEscaped(std::string& out, std::string_view utf8);

// Numbers as the writer writes them: whole numbers in decimal; floating-point numbers in the
// shortest form that reads back to the same value, with ".0" on whole values and an exponent
// outside 1e-5..1e15 ("1e+100", "1e-05"); a value that is not finite as null.
void AppendWholeNumber(std::string& out, std::int64_t value);
void AppendWholeNumber(std::string& out, std::uint64_t value);
void AppendFloatNumber(std::string& out, double value);

// The value text of written JSON: every double quote turned into a space, then leading and
// trailing white space removed.
void QuotesToSpacesTrimmed(std::string& text);

// The value text of a string value with content `utf8` (the written form is quoted, so the
// quotes become spaces and are trimmed away with any spaces at either end). False when
// `utf8` is not valid UTF-8, as for AppendJsonEscaped.
bool StringValueText(std::string& out, std::string_view utf8);

}  // namespace game
