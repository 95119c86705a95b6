#pragma once
// The arithmetic of an accepted coupon: a percentage taken off the listed price, in single
// precision with every whole number truncated toward zero, as the price board shows it.
#include <optional>
#include <string>
#include <string_view>

namespace game {

struct CouponPrice {
    int listed = 0;    // the listed price, truncated
    int discount = 0;  // the coins taken off
    int final = 0;     // the price to pay
};

// D = trunc(P * d) / 100 (whole-number division), final = trunc(P - D). nullopt when a step
// leaves the range of a 32-bit whole number or is not finite, so nothing is made up.
std::optional<CouponPrice> DiscountedPrice(float listedPrice, float discountPercent);

// The discount as a number: decimal or exponent notation with an optional sign, nothing else;
// nullopt for anything that is not a finite number.
std::optional<float> ParseDiscount(std::string_view text);

// The value truncated toward zero; nullopt when it is not finite or does not fit 32 bits.
std::optional<int> TruncateToWhole(float value);

// The shortest text that reads back as the same float ("150", "12.5").
std::string ShortestText(float value);

}  // namespace game
