#include "engine/core/float_text.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace engine {

namespace {
// The length of the decimal number at the front of text in from_chars' general form:
// -?digits[.digits][(e|E)[+-]?digits]; 0 when there is none.
std::size_t DecimalLength(std::string_view text) {
    std::size_t i = 0, digits = 0;
    const auto isDigit = [&](std::size_t at) { return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); };
    if (i < text.size() && text[i] == '-') ++i;
    while (isDigit(i)) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (isDigit(i)) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        if (isDigit(e)) {
            while (isDigit(e)) ++e;
            i = e;
        }
    }
    return i;
}

// A decimal d.ddd × 10^exponent: its significant digits (no sign) and the exponent.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

std::string Scientific(bool negative, const Decimal& d) {
    std::string text = negative ? "-" : "";
    text += d.digits[0];
    if (d.digits.size() > 1) text += "." + d.digits.substr(1);
    const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
    text += d.exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) text += '0';
    return text + std::to_string(magnitude);
}

std::string Fixed(bool negative, const Decimal& d) {
    const int count = static_cast<int>(d.digits.size());
    std::string text = negative ? "-" : "";
    if (d.exponent >= count - 1) return text + d.digits + std::string(static_cast<std::size_t>(d.exponent - (count - 1)), '0');
    if (d.exponent >= 0) {
        const auto point = static_cast<std::size_t>(d.exponent + 1);
        return text + d.digits.substr(0, point) + "." + d.digits.substr(point);
    }
    return text + "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
}

bool ReadsBackAs(const Decimal& d, float value) {
    return std::strtof(Scientific(value < 0, d).c_str(), nullptr) == value;
}

// The decimal with `count` significant digits nearest to |value|, and the ones a unit of its
// last digit either side of it (at a power of two a float's neighbours are unevenly far apart,
// so the nearest may miss while a neighbour reads back).
std::vector<Decimal> Candidates(float value, int count) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*e", count - 1, static_cast<double>(std::fabs(value)));
    Decimal nearest;
    for (const char* c = text; *c != 'e'; ++c) {
        if (*c != '.') nearest.digits += *c;
    }
    nearest.exponent = std::atoi(std::strchr(text, 'e') + 1);
    std::vector<Decimal> found{nearest};
    const long long mantissa = std::stoll(nearest.digits);
    for (const long long other : {mantissa - 1, mantissa + 1}) {
        Decimal d{std::to_string(other), nearest.exponent};
        if (d.digits.size() > static_cast<std::size_t>(count)) ++d.exponent;  // 99 + 1 = 100: one place up
        if (d.digits.size() < static_cast<std::size_t>(count)) continue;      // 10 - 1 = 9: fewer digits, tried before
        while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
        found.push_back(d);
    }
    return found;
}

}  // namespace

std::optional<float> TakeFloatWithStrtof(std::string_view& text) {
    const std::size_t length = DecimalLength(text);
    if (length == 0) return std::nullopt;
    const std::string number(text.substr(0, length));
    errno = 0;
    const float value = std::strtof(number.c_str(), nullptr);
    if (errno == ERANGE) return std::nullopt;
    text.remove_prefix(length);
    return value;
}

std::string ShortestFloatTextWithSnprintf(float value) {
    // What std::to_chars(value) writes, built without it (the floating-point to_chars is missing
    // from some standard libraries): the fewest significant digits that read back as the same
    // float (the nearest such decimal), written as %f or %e, whichever is shorter (%f on a tie).
    // The game never sets a locale, so the C library reads '.' as the decimal point.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    const bool negative = std::signbit(value);
    for (int count = 1; count <= 9; ++count) {
        // The nearest when it reads back (printf rounds a tie to even, as to_chars does), else the
        // closer neighbour that does.
        const std::vector<Decimal> candidates = Candidates(value, count);
        const Decimal* best = nullptr;
        double bestDistance = 0;
        for (const Decimal& d : candidates) {
            if (!ReadsBackAs(d, value)) continue;
            const double distance = std::fabs(std::strtod(Scientific(negative, d).c_str(), nullptr) - static_cast<double>(value));
            if (!best || (best != &candidates[0] && distance < bestDistance)) {
                best = &d;
                bestDistance = distance;
            }
        }
        if (!best) continue;
        const std::string scientific = Scientific(negative, *best);
        std::string fixed = Fixed(negative, *best);
        if (best->exponent >= static_cast<int>(best->digits.size()) - 1) {
            // A whole number takes as many characters whatever its digits, so it is written exactly.
            char exact[64];
            std::snprintf(exact, sizeof exact, "%.0f", static_cast<double>(value));
            fixed = exact;
        }
        return fixed.size() <= scientific.size() ? fixed : scientific;
    }
    return std::to_string(value);  // nine digits always read back; not reached
}

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
std::optional<float> TakeFloat(std::string_view& text) { return TakeFloatWithStrtof(text); }
std::string ShortestFloatText(float value) { return ShortestFloatTextWithSnprintf(value); }
#else
std::optional<float> TakeFloat(std::string_view& text) {
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

std::string ShortestFloatText(float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return std::to_string(value);
    return std::string(buffer, end);
}
#endif

}  // namespace engine
