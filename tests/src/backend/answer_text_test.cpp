// Reading backend answers: the value text of every kind of value, list answers into the
// client's parallel lists, and what no answer can do to the reader (throw, or crash on deep
// nesting).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/backend/answer_text.h"
#include "src/backend/list_answer.h"

namespace game {
namespace {

TEST(AnswerText, ValueTextIsTheWrittenValueWithQuotesAsSpacesTrimmed) {
    struct Case {
        const char* json;  // the value as it arrives
        const char* text;  // its value text
    };
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"("  padded ")", "padded"},
        {R"("")", ""},
        {R"(" ")", ""},
        {R"("say \"hi\"")", R"(say \ hi\)"},       // escaped quotes become spaces too
        {R"("a\\b")", R"(a\\b)"},                // a backslash is written escaped
        {R"("tab\there")", R"(tab\there)"},         // control characters stay escaped
        {R"("caf\u00e9")", "caf\xC3\xA9"},            // non-ASCII is written as it is
        {"150", "150"},
        {"-5", "-5"},
        {"10.99", "10.99"},
        {"1e2", "100.0"},                        // numbers as the writer writes them
        {"true", "true"},
        {"null", "null"},
        {R"({"k":"v"})", "{ k : v }"},
        {R"([1,"a"])", "[1, a ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<Json> answer = ParseAnswerObject(std::string("{\"v\":") + c.json + "}");
        ASSERT_TRUE(answer);
        EXPECT_EQ(MemberText(&*answer, "v"), c.text);
    }
    EXPECT_EQ(MemberText(nullptr, "v"), "");
}

TEST(AnswerText, TheSuccessFlagIsTheFirstMemberWhateverItsName) {
    struct Case {
        const char* body;
        bool success;
        const char* flagJson;
    };
    const Case cases[] = {
        {R"({"status":1,"result":[]})", true, "1"},
        {R"({"ok":"1"})", true, "\"1\""},
        {R"({"status":" 1 "})", true, "\" 1 \""},
        {R"({"result":[],"status":1})", false, "[]"},
        {R"({"status":0})", false, "0"},
        {R"({"status":1.0})", false, "1.0"},
        {R"({"status":true})", false, "true"},
        {R"({})", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::optional<Json> answer = ParseAnswerObject(c.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(IsSuccess(*answer), c.success);
        EXPECT_EQ(FlagJsonText(*answer), c.flagJson);
    }
    for (const char* notAnObject : {"", "[1]", "1", "\"x\"", "{", "{\"a\":1}x"}) {
        EXPECT_FALSE(ParseAnswerObject(notAnObject)) << notAnObject;
    }
}

TEST(ListAnswer, EveryElementGivesOneEntryOfEveryList) {
    std::vector<std::string> ids{"old"}, prices{"old"}, statuses{"old"};
    const ListField fields[] = {{"cloth_id", &ids}, {"price", &prices}, {"status", &statuses}};

    // Elements that are not objects, or lack a member, still give an entry ("").
    const std::optional<std::string> flag = ReadListAnswer(
        R"({"status":1,"result":[{"cloth_id":"3","price":"10.99","status":"1"},{"price":5},7,{"cloth_id":"9","cloth_id":"4"}]})",
        fields);
    ASSERT_TRUE(flag);
    EXPECT_EQ(*flag, "1");
    EXPECT_EQ(ids, (std::vector<std::string>{"3", "", "", "4"}));  // a repeated name keeps its last value
    EXPECT_EQ(prices, (std::vector<std::string>{"10.99", "5", "", ""}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"1", "", "", ""}));

    // An answer with no "result" array empties the lists; one that is not an object leaves them.
    ASSERT_TRUE(ReadListAnswer(R"({"status":0,"result":{"cloth_id":"1"}})", fields));
    EXPECT_TRUE(ids.empty() && prices.empty() && statuses.empty());
    ids = {"kept"};
    EXPECT_FALSE(ReadListAnswer("<html>busy</html>", fields));
    EXPECT_EQ(ids, (std::vector<std::string>{"kept"}));
}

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
