#include "src/backend/coupon_price.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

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

std::string ShortestText(float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return std::to_string(value);
    return std::string(buffer, end);
}

}  // namespace game
