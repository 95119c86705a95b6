// Labels: rich-text colours drawn, tags hidden, alignment and wrapping in the box.
#include <gtest/gtest.h>

#include "engine/widgets/label.h"
#include "tests/engine/render/platform_world.h"

namespace engine::test {
namespace {

struct Ink {
    int count = 0, red = 0, dark = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

// What differs from the white background in the frame.
Ink InkOf(const Picture& f) {
    Ink ink;
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width(); ++x) {
            const Pixel p = f.At(x, y);
            if (p.r > 240 && p.g > 240 && p.b > 240) continue;
            ++ink.count;
            if (p.r > 200 && p.g < 90 && p.b < 90) ++ink.red;
            if (p.r < 90 && p.g < 90 && p.b < 90) ++ink.dark;
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
        }
    return ink;
}

class Labels : public ::testing::Test {
protected:
    void SetUp() override {
        w.Load(R"({ "name": "labels", "objects": [
          { "name": "Camera", "components": [ { "type": "Camera", "fields": { "background": [1, 1, 1, 1] } } ] },
          { "name": "Text", "components": [ { "type": "Label", "fields": { "fontSize": 120, "size": [1000, 800] } } ] } ] })");
        label = w.Find("/Text").GetComponent<Label>();
    }
    Ink Draw(const std::string& text) {
        label->text = text;
        return InkOf(w.Frame());
    }
    PlatformWorld w{540, 960};
    Label* label = nullptr;
};

TEST_F(Labels, ColourMarkupDrawsInItsColourAndHidesTheTags) {
    const Ink marked = Draw("<color=red>HELLO</color>");
    ASSERT_GT(marked.count, 100);
    EXPECT_GT(marked.red, marked.count / 3);
    EXPECT_LT(marked.dark, marked.count / 20) << "the black tag text was drawn";
    // As wide as the word alone.
    label->color = {1, 0, 0, 1};
    const Ink plain = Draw("HELLO");
    EXPECT_NEAR(marked.maxX - marked.minX, plain.maxX - plain.minX, 2);
}

TEST_F(Labels, RunsKeepTheirColoursAndUnknownTagsStayVisible) {
    const Ink mixed = Draw("AB<color=#ff0000>CD</color>EF");
    EXPECT_GT(mixed.red, 50);
    EXPECT_GT(mixed.dark, 50);
    const Ink stray = Draw("<b>bold?</b>");
    const Ink word = Draw("bold?");
    EXPECT_GT(stray.maxX - stray.minX, word.maxX - word.minX + 40);
    label->richText = false;
    const Ink literal = Draw("<color=red>x</color>");
    EXPECT_LT(literal.red, 5);
    EXPECT_GT(literal.maxX - literal.minX, 200);
}

TEST_F(Labels, AlignmentAndWrappingInTheBox) {
    // The box is 1000 units wide, centred: 20 .. 520 of the 540-pixel frame (the glyphs' own
    // side bearings add a few pixels).
    label->align = "left";
    const Ink left = Draw("Hi");
    EXPECT_NEAR(left.minX, 20, 8);
    label->align = "right";
    const Ink right = Draw("Hi");
    EXPECT_NEAR(right.maxX, 520, 10);
    label->align = "center";
    const Ink one = Draw("wrap");
    const Ink many = Draw("wrap these words within the box width please");
    EXPECT_LE(many.maxX, 522);
    EXPECT_GE(many.minX, 18);
    EXPECT_GT(many.maxY - many.minY, 3 * (one.maxY - one.minY));
}

// An input field's line: never wrapped, kept inside its box with its end in view however long
// it grows, and the caret drawn just after the text (at the box's left edge while empty).
TEST_F(Labels, ASingleLineStaysInItsBoxWithItsEndInViewAndTheCaretAfterIt) {
    label->singleLine = true;
    label->align = "left";
    label->fontSize = 80;
    label->size = {600, 200};  // -300 .. 300 units: 120 .. 420 of the frame's pixels
    const Ink shortText = Draw("AB");
    EXPECT_NEAR(shortText.minX, 120, 8);
    const Ink longText = Draw("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    EXPECT_GE(longText.minX, 119) << "the start is cut at the box's left edge";
    EXPECT_LE(longText.maxX, 421);
    EXPECT_GT(longText.maxX, 390) << "the end is in view";
    EXPECT_LT(longText.maxY - longText.minY, 2 * (shortText.maxY - shortText.minY)) << "one line";
    // A different last character shows: it is the end that is drawn.
    const Ink otherEnd = Draw("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678.");
    EXPECT_LT(otherEnd.count, longText.count);

    label->caret = true;
    const Ink withCaret = Draw("AB");
    EXPECT_GT(withCaret.maxX, shortText.maxX + 2) << "a caret after the text";
    EXPECT_LT(withCaret.maxX, shortText.maxX + 20);
    const Ink emptyField = Draw("");
    ASSERT_GT(emptyField.count, 20) << "the caret alone";
    EXPECT_NEAR(emptyField.minX, 120, 6);
    const Ink longWithCaret = Draw("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    EXPECT_LE(longWithCaret.maxX, 421) << "the caret stays in the box too";
}

}  // namespace
}  // namespace engine::test
