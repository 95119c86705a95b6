// The strtof/snprintf forms of float parsing and printing (what the browser build uses) must
// give what std::from_chars and std::to_chars give here.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "engine/core/float_text.h"

namespace {

TEST(FloatText, ParsingMatchesFromChars) {
    // Several cases sit where strtof and from_chars differ: strtof skips leading spaces and
    // accepts a plus sign, while from_chars refuses both " 1" and "+1".
    const char* cases[] = {"0",    "12",    "-3.5",   "0.1",   ".5",    "5.",   "1e3",  "2.5E-2", "1e",
                           "1e+",  "7px",   "3.0 mm", "-",     ".",     "",     "abc",  "+1",     " 1",
                           "1e40", "1e-50", "00012",  "-0",    "3.4028234e38",  "12,5", "1.2.3"};
    for (const char* text : cases) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        std::string_view expectedRest = text;
        float expected = 0;
        const auto [end, error] = std::from_chars(expectedRest.data(), expectedRest.data() + expectedRest.size(), expected,
                                                  std::chars_format::general);
        // Text that is a number but too large for a float, such as 1e40, also comes back as an
        // error and counts as not parsed.
        const bool expectedParsed = error == std::errc();
        std::string_view rest = text;
        const auto value = engine::TakeFloatWithStrtof(rest);
        ASSERT_EQ(value.has_value(), expectedParsed);
        if (!value) {
            // A refused text must be left whole, so that the caller can try to read it as
            // something else.
            EXPECT_EQ(rest, text);
            continue;
        }
        // What follows the number must stay in rest: "7px" gives 7 and leaves "px", and "1.2.3"
        // gives 1.2 and leaves ".3".
        EXPECT_EQ(rest, std::string_view(end, static_cast<std::size_t>(expectedRest.data() + expectedRest.size() - end)));
        EXPECT_EQ(*value, expected);
    }
}

TEST(FloatText, PrintingMatchesToCharsAndReadsBack) {
    const float cases[] = {0.0f, 1.0f, -2.0f, 0.5f, 0.1f, 12.5f, 33.333332f, 1e20f, 1e-5f, 123456.0f, 1234567.0f,
                           std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), 1.0f / 3.0f};
    for (const float value : cases) {
        SCOPED_TRACE(value);
        char buffer[32];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        ASSERT_EQ(error, std::errc());
        const std::string text = engine::ShortestFloatTextWithSnprintf(value);
        // to_chars writes no terminating zero, so the text is bounded by the end pointer it
        // returned.
        EXPECT_EQ(text, std::string(buffer, end));
        // An exact comparison on purpose: the shortest text is right only if it reads back as the
        // same float, down to the smallest denormal.
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value);
    }
}

}  // namespace
