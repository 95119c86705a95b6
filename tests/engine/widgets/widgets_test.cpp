// Widgets on their own: the input field's editing and the grid layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/widgets/grid_layout.h"
#include "engine/widgets/input_field.h"
#include "engine/widgets/widget_types.h"
#include "tests/harness/test_world.h"

namespace engine {
namespace {

using engine::test::TestWorld;

TEST(InputFieldEditing, CharacterLimitBackspaceAndThePlaceholder) {
    TestWorld w(RegisterWidgetTypes);
    w.Load(R"({ "name": "f", "objects": [ { "name": "Field",
        "components": [ { "type": "InputField", "fields": { "textComponent": "/Field/Text", "placeholder": "/Field/Hint", "characterLimit": 4 } } ],
        "children": [ { "name": "Text", "components": [ { "type": "Label" } ] },
                      { "name": "Hint", "components": [ { "type": "Label", "fields": { "text": "type here" } } ] } ] } ] })");
    w.Frames(1);
    auto& field = *w.Find("/Field").GetComponent<InputField>();
    auto& text = *w.Find("/Field/Text").GetComponent<Label>();
    auto& hint = *w.Find("/Field/Hint").GetComponent<Label>();
    EXPECT_TRUE(hint.enabled);
    EXPECT_FALSE(text.richText);  // what is typed shows as typed
    field.AppendText("né\nwxyz");
    EXPECT_EQ(field.text, "néwx");  // four characters, the line break dropped
    EXPECT_EQ(text.text, "néwx");
    EXPECT_FALSE(hint.enabled);
    field.Backspace();
    field.Backspace();
    field.Backspace();
    EXPECT_EQ(field.text, "n");  // "é" went as one character
    field.Backspace();
    field.Backspace();
    EXPECT_EQ(field.text, "");
    EXPECT_TRUE(hint.enabled);
    // Text set by code shows at the next frame.
    field.text = "set";
    w.Frames(1);
    EXPECT_EQ(text.text, "set");
}

// A field sized to a server's limit in bytes: up to that many bytes, never half a character;
// focused, it shows its caret and its focus highlight.
TEST(InputFieldEditing, ByteLimitKeepsWholeCharactersAndFocusShowsTheCaretAndHighlight) {
    TestWorld w(RegisterWidgetTypes);
    w.Load(R"({ "name": "f", "objects": [ { "name": "Field",
        "components": [ { "type": "InputField", "fields": { "textComponent": "/Field/Text", "byteLimit": 8, "focusIndicator": "/Field/Focus" } } ],
        "children": [ { "name": "Text", "components": [ { "type": "Label" } ] }, { "name": "Focus", "active": false } ] } ] })");
    w.Frames(1);
    auto& field = *w.Find("/Field").GetComponent<InputField>();
    auto& text = *w.Find("/Field/Text").GetComponent<Label>();
    EXPECT_TRUE(text.singleLine) << "the field's text never wraps out of its box";
    field.AppendText("ab\xc3\xa9\xc3\xa9\xe2\x82\xac");  // a b é é €: 2 + 2 + 2 + 3 bytes
    EXPECT_EQ(field.text, "ab\xc3\xa9\xc3\xa9") << "the euro sign would not fit whole";
    field.AppendText("xy");
    EXPECT_EQ(field.text, "ab\xc3\xa9\xc3\xa9xy");
    field.AppendText("z");
    EXPECT_EQ(field.text.size(), 8u);
    field.byteLimit = 256;
    field.AppendText(std::string(300, 'k'));
    EXPECT_EQ(field.text.size(), 256u);

    EXPECT_FALSE(text.caret);
    EXPECT_FALSE(w.Find("/Field/Focus").activeSelf());
    field.focused = true;
    w.Frames(1);
    EXPECT_TRUE(text.caret);
    EXPECT_TRUE(w.Find("/Field/Focus").activeSelf());
    field.focused = false;
    w.Frames(1);
    EXPECT_FALSE(text.caret);
    EXPECT_FALSE(w.Find("/Field/Focus").activeSelf());
}

TEST(GridLayoutArrange, ShownChildrenInCellsFromTheTopLeft) {
    TestWorld w(RegisterWidgetTypes);
    w.Load(R"({ "name": "g", "objects": [ { "name": "Wall",
        "components": [ { "type": "GridLayout", "fields": { "cellSize": [100, 50], "spacing": [10, 5], "columns": 2 } } ],
        "children": [ { "name": "A" }, { "name": "Hidden", "active": false, "position": [7, 7, 3] }, { "name": "B" }, { "name": "C", "position": [0, 0, 4] } ] } ] })");
    ArrangeLayouts(w.scene());
    EXPECT_EQ(w.Find("/Wall/A").localPosition, (Vec3{50, -25, 0}));
    EXPECT_EQ(w.Find("/Wall/B").localPosition, (Vec3{160, -25, 0}));
    EXPECT_EQ(w.Find("/Wall/C").localPosition, (Vec3{50, -80, 4}));  // z kept
    EXPECT_EQ(w.Find("/Wall/Hidden").localPosition, (Vec3{7, 7, 3}));
    // A child added while running takes the next cell.
    w.Find("/Wall").AddChild("D");
    ArrangeLayouts(w.scene());
    EXPECT_EQ(w.Find("/Wall/D").localPosition, (Vec3{160, -80, 0}));
}

// A shop row: the shown tiles centred on the row's origin whatever their number, a hidden tile
// taking no place (no hole), y and z kept.
TEST(RowLayoutArrange, ShownChildrenCentredSideBySide) {
    TestWorld w(RegisterWidgetTypes);
    w.Load(R"({ "name": "r", "objects": [ { "name": "Row",
        "components": [ { "type": "RowLayout", "fields": { "cellWidth": 100, "spacing": 20 } } ],
        "children": [ { "name": "A", "position": [0, 7, 1] }, { "name": "B" }, { "name": "C" }, { "name": "D" } ] } ] })");
    auto xs = [&] {
        std::vector<float> out;
        for (const char* n : {"A", "B", "C", "D"})
            if (w.Find(std::string("/Row/") + n).activeSelf()) out.push_back(w.Find(std::string("/Row/") + n).localPosition.x);
        return out;
    };
    ArrangeLayouts(w.scene());
    EXPECT_EQ(xs(), (std::vector<float>{-180, -60, 60, 180}));
    EXPECT_EQ(w.Find("/Row/A").localPosition, (Vec3{-180, 7, 1}));
    w.Find("/Row/B").SetActive(false);
    ArrangeLayouts(w.scene());
    EXPECT_EQ(xs(), (std::vector<float>{-120, 0, 120}));
    for (const char* n : {"A", "C"}) w.Find(std::string("/Row/") + n).SetActive(false);
    ArrangeLayouts(w.scene());
    EXPECT_EQ(xs(), (std::vector<float>{0}));
}

}  // namespace
}  // namespace engine
