#include "src/backend/coupon_price.h"

#include <charconv>
#include <cmath>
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

std::optional<float> ParseDiscount(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string ShortestText(float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return std::to_string(value);
    return std::string(buffer, end);
}

}  // namespace game
