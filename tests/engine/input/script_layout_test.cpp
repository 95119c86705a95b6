// The script expectation `expect inside`: every shown element that takes pointer input lies on
// screen and inside the panel named, measured on the press areas the input module hit-tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "engine/automation/script_runner.h"
#include "engine/widgets/button.h"
#include "engine/widgets/clip_rect.h"
#include "tests/engine/render/platform_world.h"

namespace engine::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A 600 x 400 panel at the centre of the 1080 x 1920 design area, and around it: a button inside,
// one reaching 50 units past the panel's right edge, an icon-only button whose child icon spills
// below, a draggable collider off the top of the screen, a plain collider and a picture (neither
// takes pointer input), a hidden button, and a disabled one far away.
const char* kScene = R"({ "name": "s", "objects": [
  { "name": "Panel", "components": [ { "type": "Image", "fields": { "size": [600, 400] } } ], "children": [
      { "name": "Inside", "position": [0, 0, 0],
        "components": [ { "type": "Image", "fields": { "size": [200, 100] } }, { "type": "Button" } ] },
      { "name": "Wide", "position": [200, 120, 0],
        "components": [ { "type": "Image", "fields": { "size": [300, 60] } }, { "type": "Button" } ] },
      { "name": "IconButton", "position": [-200, -150, 0], "components": [ { "type": "Button" } ], "children": [
          { "name": "Icon", "position": [0, -40, 0], "components": [ { "type": "Image", "fields": { "size": [80, 80] } } ] } ] },
      { "name": "Picture", "position": [900, 0, 0], "components": [ { "type": "Image", "fields": { "size": [80, 80] } } ] },
      { "name": "Hidden", "active": false, "position": [900, 0, 0],
        "components": [ { "type": "Image", "fields": { "size": [80, 80] } }, { "type": "Button" } ] },
      { "name": "Off", "position": [900, 0, 0],
        "components": [ { "type": "Image", "fields": { "size": [80, 80] } }, { "type": "Button" } ] } ] },
  { "name": "Drag", "position": [0, 950, 0],
    "components": [ { "type": "BoxCollider2D", "fields": { "size": [100, 100] } }, { "type": "EventProbe" } ] },
  { "name": "Slot", "position": [0, -2000, 0], "components": [ { "type": "BoxCollider2D", "fields": { "size": [100, 100] } } ] },
  { "name": "Closed", "active": false } ] })";

class ExpectInside : public ::testing::Test {
protected:
    void SetUp() override {
        w.Load(kScene);
        w.Find("/Panel/Off").GetComponent<Button>()->enabled = false;
    }
    int Run(const std::string& text) {
        automation::ScriptRunner runner(w.world(), automation::ParseScript(text, "t.txt"), out, err);
        return runner.Run();
    }
    PlatformWorld w{270, 480};
    std::ostringstream out, err;
};

TEST_F(ExpectInside, NamesEachElementThatSpillsOutOfItsPanelOrOffTheScreen) {
    EXPECT_EQ(Run("expect inside /Panel /Panel\nexpect inside /Drag\n"), 1);
    const std::string e = err.str();
    // 50 world units are 12.5 pixels at a quarter of the design size.
    EXPECT_THAT(e, HasSubstr("t.txt:1: expect inside /Panel /Panel: button /Panel/Wide at"));
    EXPECT_THAT(e, HasSubstr("spills out of /Panel [60.0, 190.0]-[210.0, 290.0]: right by 12.5 px"));
    EXPECT_THAT(e, HasSubstr("button /Panel/IconButton at"));
    EXPECT_THAT(e, HasSubstr("bottom by 7.5 px"));
    EXPECT_THAT(e, HasSubstr("t.txt:2: expect inside /Drag: collider /Drag at"));
    EXPECT_THAT(e, HasSubstr("runs off the screen [0.0, 0.0]-[270.0, 480.0]: top by 10.0 px"));
    for (const char* quiet : {"/Panel/Inside ", "/Panel/Picture", "/Panel/Hidden", "/Panel/Off", "/Slot"}) EXPECT_THAT(e, Not(HasSubstr(quiet)));
}

TEST_F(ExpectInside, HoldsOnceEverythingFitsAndFailsForAHiddenRoot) {
    w.Find("/Panel/Wide").localPosition = {100, 120, 0};
    w.Find("/Panel/IconButton/Icon").localPosition = {0, 0, 0};
    w.Find("/Drag").localPosition = {0, 800, 0};
    EXPECT_EQ(Run("expect inside /Panel /Panel\nexpect inside /Drag\nexpect inside /Slot\n"), 0) << err.str();
    // Within a painted frame of 5 units everything still fits (the icon's lowest edge is 10 units
    // above the panel's); within one of 60 the wide button (its right edge 50 short of the panel's) does not.
    EXPECT_EQ(Run("expect inside /Panel /Panel 5\n"), 0) << err.str();
    EXPECT_EQ(Run("expect inside /Panel /Panel 60\n"), 1);
    EXPECT_THAT(err.str(), HasSubstr("t.txt:1: expect inside /Panel /Panel 60: button /Panel/Wide at"));
    EXPECT_THAT(err.str(), HasSubstr("spills out of /Panel within its frame [75.0, 205.0]-[195.0, 275.0]: right by 2.5 px"));
    EXPECT_EQ(Run("expect inside /Closed\nexpect inside /Panel /Closed\n"), 1);
    EXPECT_THAT(err.str(), HasSubstr("t.txt:1: expect inside /Closed: /Closed is hidden: there is nothing shown to check"));
    EXPECT_THAT(err.str(), HasSubstr("t.txt:2: expect inside /Panel /Closed: /Closed draws no rectangle"));
}

// A scrolling list keeps its rows in a clip window: a row scrolled wholly out of it can be neither
// seen nor pressed, and one half out counts with the part the window shows.
TEST(ExpectInsideClipped, OnlyWhatAClipWindowShowsIsChecked) {
    PlatformWorld w{270, 480};
    w.Load(R"({ "name": "s", "objects": [
      { "name": "Panel", "components": [ { "type": "Image", "fields": { "size": [600, 400] } } ], "children": [
          { "name": "Window", "components": [ { "type": "ClipRect", "fields": { "size": [500, 300] } } ], "children": [
              { "name": "Half", "position": [0, 150, 0],
                "components": [ { "type": "Image", "fields": { "size": [200, 100] } }, { "type": "Button" } ] },
              { "name": "Gone", "position": [0, -700, 0],
                "components": [ { "type": "Image", "fields": { "size": [200, 100] } }, { "type": "Button" } ] } ] } ] } ] })");
    std::ostringstream out, err;
    automation::ScriptRunner runner(w.world(), automation::ParseScript("expect inside /Panel /Panel 40\n", "t.txt"), out, err);
    EXPECT_EQ(runner.Run(), 0) << err.str();
    // Without the window both rows spill: the half-shown one over the panel's top, the other off it.
    w.Find("/Panel/Window").GetComponent<ClipRect>()->enabled = false;
    std::ostringstream out2, err2;
    automation::ScriptRunner unclipped(w.world(), automation::ParseScript("expect inside /Panel /Panel 40\n", "t.txt"), out2, err2);
    EXPECT_EQ(unclipped.Run(), 1);
    EXPECT_THAT(err2.str(), HasSubstr("button /Panel/Window/Half at"));
    EXPECT_THAT(err2.str(), HasSubstr("button /Panel/Window/Gone at"));
}

TEST(ExpectInsideParse, TakesAnElementAndOptionallyAPanel) {
    EXPECT_EQ(automation::ParseScript("expect inside /A\nexpect inside /A @T.panel\n", "t.txt").commands.size(), 2u);
    EXPECT_EQ(automation::ParseScript("expect inside /A /B 36\n", "t.txt").commands.size(), 1u);
    EXPECT_THROW(automation::ParseScript("expect inside A\n", "t.txt"), automation::ScriptError);
    EXPECT_THROW(automation::ParseScript("expect inside /A /B wide\n", "t.txt"), automation::ScriptError);
    EXPECT_THROW(automation::ParseScript("expect text /A x y\n", "t.txt"), automation::ScriptError);
}

}  // namespace
}  // namespace engine::test
