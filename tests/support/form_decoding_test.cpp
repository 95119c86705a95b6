/*
 * Runs ParseFormFields over a table of bodies and compares the whole list, so order, repeated
 * names and empty values all count.
 */
#include "tests/support/form_decoding.h"

#include <gtest/gtest.h>

#include <ostream>

namespace engine::test {
namespace {

struct DecodeCase {
    const char* body;
    NameValueList fields;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodeCase; failures then show the body.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << '"' << c.body << '"';
}

class FormDecodingTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FormDecodingTest, DecodesFieldsInOrder) {
    EXPECT_EQ(ParseFormFields(GetParam().body), GetParam().fields) << "body: " << GetParam().body;
}

// In the bad case %zz has no hex digits and %4 is cut off by the '&', so both stay as text. The
// nul case passes a length of 2 because a string built from the bare literal would stop at the
// zero byte.
INSTANTIATE_TEST_SUITE_P(Bodies, FormDecodingTest,
                         ::testing::Values(DecodeCase{"", {}},
                                           DecodeCase{"b=2&a=1&b=3", {{"b", "2"}, {"a", "1"}, {"b", "3"}}},
                                           DecodeCase{"q=a+b%20c%26d%3De%2B", {{"q", "a b c&d=e+"}}},
                                           DecodeCase{"name=%C3%A9t%c3%a9", {{"name", "\xC3\xA9t\xC3\xA9"}}},
                                           DecodeCase{"user_id=&x", {{"user_id", ""}, {"x", ""}}},
                                           DecodeCase{"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
                                           DecodeCase{"bad=%zz%4&end=%", {{"bad", "%zz%4"}, {"end", "%"}}},
                                           DecodeCase{"nul=%00x", {{"nul", std::string("\0x", 2)}}},
                                           DecodeCase{"eq=a=b", {{"eq", "a=b"}}}));

}  // namespace
}  // namespace engine::test
