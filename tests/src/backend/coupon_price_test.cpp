// Reading a coupon's discount: what strtod alone would take but an answer's number is not
// (spaces, hexadecimal, "inf"), and the notations that are numbers.
#include "src/backend/coupon_price.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace game {
namespace {

TEST(ParseDiscountTest, TakesDecimalAndExponentNotationOnly) {
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"15", 15.0f},    {"12.5", 12.5f},  {"+7", 7.0f},   {"-3", -3.0f},     {"1e2", 100.0f},
        {"1E+2", 100.0f}, {"25e-1", 2.5f},  {".5", 0.5f},   {"5.", 5.0f},      {"0", 0.0f},
        {"", std::nullopt},      {"+", std::nullopt},     {"-", std::nullopt},    {".", std::nullopt},
        {"+-1", std::nullopt},   {"++1", std::nullopt},   {" 15", std::nullopt},  {"15 ", std::nullopt},
        {"15%", std::nullopt},   {"0x10", std::nullopt},  {"inf", std::nullopt},  {"nan", std::nullopt},
        {"1e", std::nullopt},    {"1e+", std::nullopt},   {"1.2.3", std::nullopt}, {"1,5", std::nullopt},
        {"1e40", std::nullopt},  {"1e-60", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(ParseDiscount(c.text), c.value);
    }
}

}  // namespace
}  // namespace game
