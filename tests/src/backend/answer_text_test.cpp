// What no backend answer can do to the reader: throw, or crash on deep nesting.
#include <gtest/gtest.h>

#include <string>

#include "src/backend/answer_text.h"

namespace game {
namespace {

TEST(AnswerText, InvalidUtf8IsReplacedInsteadOfThrown) {
    // Only values made in code can hold it: the parser refuses such bodies outright.
    std::string text;
    EXPECT_NO_THROW(text = ValueText(engine::Json("ab\xff" "cd")));
    EXPECT_EQ(text, "ab\xEF\xBF\xBD" "cd");
    EXPECT_FALSE(ParseAnswerObject("{\"status\":\"\xff\"}"));
}

TEST(AnswerText, DeeplyNestedBodiesAreReadWithoutExhaustingTheStack) {
    const int depth = 50000;
    EXPECT_FALSE(ParseAnswerObject(std::string(depth, '[')));
    const std::string nested = "{\"status\":1,\"result\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    const std::optional<Json> answer = ParseAnswerObject(nested);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(IsSuccess(*answer));
}

}  // namespace
}  // namespace game
