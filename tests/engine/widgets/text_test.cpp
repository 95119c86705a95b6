// Rich-text markup and line breaking, without a font: every character is 10 units wide.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/widgets/rich_text.h"
#include "engine/widgets/text_layout.h"

namespace engine {
namespace {

// ParseRichText turns markup into runs of one colour each, and LayoutText breaks runs into lines,
// asking a callback how wide a piece of text is. The layout tests build their runs by hand, so
// they do not depend on the parser.
const Color kBlack{0, 0, 0, 1};
const Color kRed{1, 0, 0, 1};

TEST(RichText, TagsBecomeColouredRunsAndAreNotShown) {
    EXPECT_EQ(ParseRichText("a <color=red>b</color> c", kBlack),
              (std::vector<TextRun>{{"a ", kBlack}, {"b", kRed}, {" c", kBlack}}));
    // Nested, hex, quoted, any case.
    const auto runs = ParseRichText("<color=#00ff00>g<color=\"Blue\">b</color>g</color>", kBlack);
    // The inner tag splits the outer text, giving the runs "g", "b" and "g".
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].color, (Color{0, 1, 0, 1}));
    EXPECT_EQ(runs[1].color, (Color{0, 0, 1, 1}));
    EXPECT_EQ(runs[2].text, "g");
    // Eight hex digits carry alpha in the last pair: 80 is 128 of 255.
    EXPECT_EQ(ParseRichText("<color=#ff000080>x</color>", kBlack)[0].color.a, 128.0f / 255.0f);
}

TEST(RichText, WhatIsNotAColourTagStaysText) {
    // Each pair is the markup and the text expected on screen. The unclosed red tag is the one
    // case where something is hidden: a valid opening tag counts even if nothing closes it.
    const std::pair<const char*, const char*> cases[] = {
        {"<b>bold</b>", "<b>bold</b>"},
        {"<color=nocolour>x</color>", "<color=nocolour>x</color>"},  // unknown name: shown, and so is the close tag
        {"</color>alone", "</color>alone"},
        {"1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
        {"<color=red>unclosed", "unclosed"},
        {"<color=#12345>x</color>", "<color=#12345>x</color>"},
        {"", ""},
    };
    for (auto [markup, visible] : cases) EXPECT_EQ(VisibleText(markup), visible) << markup;
}

TEST(RichText, NamedColours) {
    for (const char* name : {"red", "green", "blue", "white", "black", "yellow", "orange"}) EXPECT_TRUE(ColorByName(name)) << name;
    EXPECT_EQ(*ColorByName("orange"), (Color{1, 165.0f / 255.0f, 0, 1}));
    // A name must match as a whole, not just begin with a known colour.
    EXPECT_FALSE(ColorByName("reddish"));
}

std::vector<std::string> Lines(const std::string& text, float width) {
    const auto lines = LayoutText({{text, kBlack}}, width, [](std::string_view s) {
        float n = 0;
        // Steps by whole UTF-8 characters, so a two-byte letter adds 10, not 20.
        for (std::size_t i = 0; i < s.size(); i += Utf8CharLength(s, i)) n += 10;
        return n;
    });
    std::vector<std::string> out;
    for (auto& l : lines) {
        std::string s;
        for (auto& r : l.runs) s += r.text;
        out.push_back(s);
    }
    return out;
}

TEST(TextLayout, WrapsAtSpacesBreaksLongWordsAndKeepsLineBreaks) {
    using ::testing::ElementsAre;
    // Width 0 turns wrapping off: 13 characters need 130 units and stay on one line. At 75, "one
    // two" takes 70 and "three" no longer fits.
    EXPECT_THAT(Lines("one two three", 0), ElementsAre("one two three"));
    EXPECT_THAT(Lines("one two three", 75), ElementsAre("one two", "three"));
    EXPECT_THAT(Lines("one two three", 70), ElementsAre("one two", "three"));  // exactly fits
    EXPECT_THAT(Lines("one   two", 40), ElementsAre("one", "two"));            // spaces vanish at the wrap
    EXPECT_THAT(Lines("abcdefgh", 30), ElementsAre("abc", "def", "gh"));
    EXPECT_THAT(Lines("a\n\nb", 100), ElementsAre("a", "", "b"));
    EXPECT_THAT(Lines("  indented", 200), ElementsAre("  indented"));
    EXPECT_THAT(Lines("ééééé", 20), ElementsAre("éé", "éé", "é"));  // characters, not bytes
    EXPECT_THAT(Lines("", 100), ElementsAre(""));
}

TEST(TextLayout, AWordKeepsItsColoursAcrossAWrap) {
    // The word "bc" spans two runs with no space between them, so it must wrap as one piece.
    // Counting bytes is enough here because the text is ASCII.
    const auto lines = LayoutText({{"aa b", kBlack}, {"c", kRed}}, 30, [](std::string_view s) { return 10.0f * s.size(); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].runs, (std::vector<TextRun>{{"b", kBlack}, {"c", kRed}}));
    EXPECT_EQ(lines[1].width, 20);
}

}  // namespace
}  // namespace engine
