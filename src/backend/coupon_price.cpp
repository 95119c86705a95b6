#include "src/backend/coupon_price.h"

#include <cmath>

#include "engine/core/float_text.h"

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
    // The browser's standard library has no floating-point from_chars: engine::TakeFloat reads
    // the same numbers there.
    const std::optional<float> value = engine::TakeFloat(text);
    if (!value || !text.empty() || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::string ShortestText(float value) { return engine::ShortestFloatText(value); }

}  // namespace game
