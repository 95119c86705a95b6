#pragma once
// A single-pass, allocation-free reader over JSON text, for answers of the usual shape.
//
// It reads a strict subset of JSON and checks everything it reads as the JSON library's parser
// does (RFC 8259: no comments, no trailing commas, numbers and escapes as the grammar has them,
// strings in valid UTF-8, no number too large for a double). Whenever it meets something it
// does not read itself, or anything invalid, its calls return false and the caller hands the
// whole text to the library's parser, which decides. So "true" from every call means the text
// read so far is valid JSON and the values are what the parser would make of it; "false" means
// only "not for this reader". Left to the parser: a byte-order mark, values nested deeper than
// kMaxSkipDepth, surrogate pairs written as escapes, floating-point numbers whose conversion is
// out of range.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace game {

class JsonScan {
public:
    static constexpr int kMaxSkipDepth = 32;

    explicit JsonScan(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // Skips JSON white space (space, tab, newline, carriage return).
    void SkipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool AtEnd() const { return p_ == end_; }
    // The next byte, or '\0' at the end (never mistaken for JSON: a NUL is invalid anywhere).
    char Peek() const { return p_ == end_ ? '\0' : *p_; }
    // Consumes `c` when it is the next byte.
    bool Consume(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    // A string, the next byte being its opening quote. `raw` is the content between the
    // quotes as written; `escaped` says whether it holds backslash escapes (DecodeString
    // turns them into the characters they stand for).
    struct String {
        std::string_view raw;
        bool escaped = false;
    };
    bool ReadString(String& s);
    static void DecodeString(std::string_view raw, std::string& out);
    // Consumes the string `plain` (quotes included) when it is next; `plain` holds only bytes
    // that need no escape, so the string's content is exactly `plain`.
    bool ConsumeName(std::string_view plain) {
        const std::size_t n = plain.size();
        if (static_cast<std::size_t>(end_ - p_) < n + 2 || p_[0] != '"' || p_[n + 1] != '"' ||
            !SameBytes(p_ + 1, plain.data(), n))
            return false;
        p_ += n + 2;
        return true;
    }

    // A scalar value (string, number, true, false or null); false for an object or an array.
    // For a number, `text` is the number as the JSON writer writes it back (valid until the
    // next read); for a literal, the literal.
    struct Scalar {
        bool isString = false;
        String string;
        std::string_view text;
    };
    bool ReadScalar(Scalar& v);

    // Any value, read and checked, nested at most kMaxSkipDepth levels deep.
    bool SkipValue();

private:
    // memcmp(a, b, n) == 0, inline for the short lengths of member names.
    static bool SameBytes(const char* a, const char* b, std::size_t n) {
        const auto word = [](const char* p) {
            std::uint64_t w;
            std::memcpy(&w, p, sizeof w);
            return w;
        };
        if (n >= 8 && n <= 16) return word(a) == word(b) && word(a + n - 8) == word(b + n - 8);
        return std::memcmp(a, b, n) == 0;
    }

    bool SkipEscape();
    bool SkipUtf8();
    bool ReadNumber(std::string_view& text);
    bool ReadLiteral(std::string_view literal);
    bool SkipKeyAndColon();

    const char* p_;
    const char* end_;
    std::array<char, 64> number_{};
};

}  // namespace game
