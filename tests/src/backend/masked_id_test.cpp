#include "src/backend/masked_id.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(MaskedId, ShowsAtMostAQuarterAndFourLettersOrDigits) {
    struct Case {
        const char* id;
        const char* shown;
    };
    const Case cases[] = {
        {"", ""},                                          // absent stays visibly absent
        {"u-1", "\u2026"},                                 // too short to show any of it
        {"u-new", "u\u2026"},                              // a quarter: one character
        {"0123456789abcdef0123456789abcdef", "0123\u2026"},  // a real id: four characters
        {"ab\"<cdefghijklmnop", "ab\u2026"},                // stops before anything but letters and digits
        {"\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", "\u2026"},     // nor cuts a multi-byte character
    };
    for (const Case& c : cases) EXPECT_EQ(MaskedId(c.id), c.shown) << c.id;
}

TEST(MaskedId, WithoutIdReplacesEveryOccurrenceAndNothingElse) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(WithoutId(R"({"user_id":")" + id + R"(","again":")" + id + id + "\"}", id),
              "{\"user_id\":\"0123\u2026\",\"again\":\"0123\u20260123\u2026\"}");
    EXPECT_EQ(WithoutId("no id here", id), "no id here");
    EXPECT_EQ(WithoutId("an empty id changes nothing", ""), "an empty id changes nothing");
    // A masked form that contains the id's own start must not be masked again.
    EXPECT_EQ(WithoutId("aaaaaaaa", "aaaaaaaa"), "aa\u2026");
}

}  // namespace
}  // namespace game
