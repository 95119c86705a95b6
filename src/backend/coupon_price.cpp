#include "src/backend/coupon_price.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace game {

std::optional<int> TruncateToWhole(float value) {
    // -2^31 is a float exactly; 2^31 is the first float past the top of the range.
    if (!std::isfinite(value) || value < -2147483648.0f || value >= 2147483648.0f) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<CouponPrice> DiscountedPrice(float listedPrice, float discountPercent) {
    const float product = listedPrice * discountPercent;
    const std::optional<int> listed = TruncateToWhole(listedPrice);
    const std::optional<int> whole = TruncateToWhole(product);
    if (!listed || !whole) return std::nullopt;
    const int discount = *whole / 100;
    const std::optional<int> final = TruncateToWhole(listedPrice - static_cast<float>(discount));
    if (!final) return std::nullopt;
    return CouponPrice{*listed, discount, *final};
}

namespace {

// Whether the text is a decimal number as written in an answer: an optional '-', digits with at
// most one '.' (at least one digit in all), then optionally 'e' or 'E', an optional sign and
// digits. No spaces, no hexadecimal, no "inf" or "nan".
bool IsDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

}  // namespace

std::optional<float> ParseDiscount(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    if (!IsDecimalNumber(text)) return std::nullopt;
    // The text is checked above, so strtof reads all of it. The game never sets a locale, so the
    // C library keeps the "C" one and reads '.' as the decimal point on every platform (the
    // floating-point std::from_chars is missing from some standard libraries).
    const std::string copy(text);
    errno = 0;
    const float value = std::strtof(copy.c_str(), nullptr);
    if (errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    return value;
}

namespace {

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

std::string ShortestText(float value) {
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

}  // namespace game
