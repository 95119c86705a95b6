#include "src/backend/json_scan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "src/backend/json_text_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace game {

namespace {

// Bytes that stand for themselves inside a string: printable ASCII but the quote and the
// backslash. Everything else ends the fast run (the end of the string, an escape, a control
// character, which is invalid, or the first byte of a UTF-8 sequence).
constexpr std::array<bool, 256> kPlainStringByte = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return table;
}();

// The first byte at or after `p` that is not a plain string byte, or `end`.
const char* SkipPlainStringBytes(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: a quote, a backslash, or (as signed bytes) anything below 0x20,
    // which takes in the bytes from 0x80 up, ends the run.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                          _mm_cmplt_epi8(bytes, space));
        const int mask = _mm_movemask_epi8(stop);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p != end && kPlainStringByte[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at `p` as a number, or -1.
int Hex4(const char* p) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexValue(p[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Whether a whole number of `digits` decimal digits (as written, no leading zeros) fits the
// parser's 64-bit integers: up to 18446744073709551615, or down to -9223372036854775808.
bool WholeNumberFits(std::string_view digits, bool negative) {
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    if (digits.size() != limit.size()) return digits.size() < limit.size();
    return digits <= limit;
}

}  // namespace

bool JsonScan::ReadString(String& s) {
    ++p_;  // the opening quote
    const char* start = p_;
    s.escaped = false;
    for (;;) {
        p_ = SkipPlainStringBytes(p_, end_);
        if (p_ == end_) return false;
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            s.raw = std::string_view(start, static_cast<std::size_t>(p_ - start));
            ++p_;
            return true;
        }
        if (c == '\\') {
            s.escaped = true;
            if (!SkipEscape()) return false;
        } else if (c < 0x20 || !SkipUtf8()) {
            return false;  // a raw control character or bad UTF-8: invalid
        }
    }
}

bool JsonScan::SkipEscape() {
    if (end_ - p_ < 2) return false;
    switch (p_[1]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': p_ += 2; return true;
        case 'u': {
            if (end_ - p_ < 6) return false;
            const int cp = Hex4(p_ + 2);
            // Surrogates (pairs or lone halves) are left to the parser.
            if (cp < 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            p_ += 6;
            return true;
        }
        default: return false;
    }
}

bool JsonScan::SkipUtf8() {
    const auto at = [&](std::ptrdiff_t k) { return static_cast<unsigned char>(p_[k]); };
    const auto cont = [&](std::ptrdiff_t k) { return (at(k) & 0xC0) == 0x80; };
    const std::ptrdiff_t left = end_ - p_;
    const unsigned char c = at(0);
    std::ptrdiff_t length = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = left >= 2 && cont(1) ? 2 : 0;
    } else if (c >= 0xE0 && c <= 0xEF) {
        if (left >= 3 && cont(2)) {
            const unsigned char c1 = at(1);
            const bool ok = c == 0xE0 ? (c1 >= 0xA0 && c1 <= 0xBF) : c == 0xED ? (c1 >= 0x80 && c1 <= 0x9F) : cont(1);
            length = ok ? 3 : 0;
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        if (left >= 4 && cont(2) && cont(3)) {
            const unsigned char c1 = at(1);
            const bool ok = c == 0xF0 ? (c1 >= 0x90 && c1 <= 0xBF) : c == 0xF4 ? (c1 >= 0x80 && c1 <= 0x8F) : cont(1);
            length = ok ? 4 : 0;
        }
    }
    p_ += length;
    return length != 0;
}

void JsonScan::DecodeString(std::string_view raw, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '\\') {
            const std::size_t next = raw.find('\\', i);
            const std::size_t stop = next == std::string_view::npos ? raw.size() : next;
            out.append(raw.data() + i, stop - i);
            i = stop;
            continue;
        }
        // ReadString checked every escape, and surrogates never get this far.
        const char kind = raw[i + 1];
        switch (kind) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': AppendUtf8(out, static_cast<std::uint32_t>(Hex4(raw.data() + i + 2))); i += 4; break;
            default: out += kind;  // '"', '\\' or '/'
        }
        i += 2;
    }
}

bool JsonScan::ReadNumber(std::string_view& text) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    const char* digits = p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
        ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
        while (p_ != end_ && IsDigit(*p_)) ++p_;
    } else {
        return false;
    }
    const char* digitsEnd = p_;
    bool whole = true;
    if (p_ != end_ && *p_ == '.') {
        whole = false;
        ++p_;
        if (p_ == end_ || !IsDigit(*p_)) return false;
        while (p_ != end_ && IsDigit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        whole = false;
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ == end_ || !IsDigit(*p_)) return false;
        while (p_ != end_ && IsDigit(*p_)) ++p_;
    }
    const std::string_view written(start, static_cast<std::size_t>(p_ - start));
    const std::string_view digitText(digits, static_cast<std::size_t>(digitsEnd - digits));
    if (whole && WholeNumberFits(digitText, negative)) {
        // A whole number is written back as read, except minus zero, which is the integer 0.
        text = digitText == "0" ? std::string_view("0") : written;
        return true;
    }
    // A fraction, an exponent, or a whole number too large for 64 bits: a double, as the parser
    // makes it (correctly rounded); one out of range is the parser's to report.
    double value = 0;
    const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), value);
    if (error != std::errc() || end != written.data() + written.size() || !std::isfinite(value)) return false;
    std::string formatted;
    AppendFloatNumber(formatted, value);
    if (formatted.size() > number_.size()) return false;
    std::memcpy(number_.data(), formatted.data(), formatted.size());
    text = std::string_view(number_.data(), formatted.size());
    return true;
}

bool JsonScan::ReadLiteral(std::string_view literal) {
    if (static_cast<std::size_t>(end_ - p_) < literal.size() || std::memcmp(p_, literal.data(), literal.size()) != 0)
        return false;
    p_ += literal.size();
    return true;
}

bool JsonScan::ReadScalar(Scalar& v) {
    v.isString = false;
    switch (Peek()) {
        case '"': v.isString = true; return ReadString(v.string);
        case 't': v.text = "true"; return ReadLiteral(v.text);
        case 'f': v.text = "false"; return ReadLiteral(v.text);
        case 'n': v.text = "null"; return ReadLiteral(v.text);
        default:
            if (Peek() == '-' || IsDigit(Peek())) return ReadNumber(v.text);
            return false;  // an object, an array, or not JSON
    }
}

bool JsonScan::SkipKeyAndColon() {
    SkipSpace();
    String key;
    if (Peek() != '"' || !ReadString(key)) return false;
    SkipSpace();
    return Consume(':');
}

bool JsonScan::SkipValue() {
    std::array<char, kMaxSkipDepth> open{};  // '{' or '[' per open container
    int depth = 0;
    for (;;) {
        // A value starts here.
        SkipSpace();
        const char c = Peek();
        if (c == '{' || c == '[') {
            ++p_;
            SkipSpace();
            if (!Consume(c == '{' ? '}' : ']')) {
                if (depth == kMaxSkipDepth) return false;
                open[static_cast<std::size_t>(depth++)] = c;
                if (c == '{' && !SkipKeyAndColon()) return false;
                continue;  // the container's first value
            }
        } else {
            Scalar scalar;
            if (!ReadScalar(scalar)) return false;
        }
        // A value ended: close containers until one goes on with another value.
        for (;;) {
            if (depth == 0) return true;
            SkipSpace();
            const char top = open[static_cast<std::size_t>(depth - 1)];
            if (Consume(',')) {
                if (top == '{' && !SkipKeyAndColon()) return false;
                break;
            }
            if (!Consume(top == '{' ? '}' : ']')) return false;
            --depth;
        }
    }
}

}  // namespace game
