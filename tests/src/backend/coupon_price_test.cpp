// Reading a coupon's discount: what strtod alone would take but an answer's number is not
// (spaces, hexadecimal, "inf"), and the notations that are numbers. Writing a price back as the
// shortest text, the same as std::to_chars; the browser's form (snprintf) is checked against it.
#include "src/backend/coupon_price.h"

#include "engine/core/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <cmath>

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

std::string ToChars(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

TEST(ShortestTextTest, WritesWhatToCharsWritesInBothForms) {
    std::vector<float> values = {150.0f, 12.5f, 0.1f, 0.0f, -0.0f, -3.25f, 1e6f, 1234567.0f, 16777216.0f,
                                 1e-4f, 1e20f, 100.0f, 0.3f, 2.0f / 3.0f,
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    // Every power of two in range: where a float's neighbours are unevenly far apart.
    for (int e = -149; e <= 127; ++e) values.push_back(std::ldexp(1.0f, e));
    std::mt19937 random(7);
    for (int i = 0; i < 10000; ++i) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isnan(f)) values.push_back(f);
    }
    int mismatches = 0;
    for (const float value : values) {
        if (ShortestText(value) != ToChars(value) && ++mismatches <= 10)
            ADD_FAILURE() << "ShortestText(" << ToChars(value) << ") = " << ShortestText(value);
        const std::string browsers = engine::ShortestFloatTextWithSnprintf(value);
        if (browsers != ToChars(value) && ++mismatches <= 10)
            ADD_FAILURE() << "ShortestFloatTextWithSnprintf(" << ToChars(value) << ") = " << browsers;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace game
