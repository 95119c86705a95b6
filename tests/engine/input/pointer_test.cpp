// Pointer input through the real path: events injected into the input module, frames stepped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/widgets/button.h"
#include "engine/widgets/input_field.h"
#include "tests/engine/render/platform_world.h"

namespace engine::test {
namespace {

using A = PointerEvent::Action;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A draggable box over a pad, a button over the pad, a non-interactable button, an input field.
const char* kScene = R"({ "name": "ui", "objects": [
  { "name": "Camera", "components": [ { "type": "Camera" } ] },
  { "name": "Pad", "position": [0, -400, 0], "components": [
      { "type": "BoxCollider2D", "fields": { "size": [1000, 600] } }, { "type": "EventProbe" } ] },
  { "name": "Box", "position": [-300, 300, 0], "components": [
      { "type": "BoxCollider2D", "fields": { "size": [200, 200] } }, { "type": "EventProbe", "fields": { "follow": true } },
      { "type": "EventProbe", "fields": { "enabled": false } } ] },
  { "name": "Canvas", "children": [
      { "name": "Go", "position": [0, -400, 0], "components": [
          { "type": "Image", "fields": { "size": [300, 120] } },
          { "type": "Button", "fields": { "onClick": [ { "target": "/Box", "method": "EventProbe.Ping" } ] } } ],
        "children": [ { "name": "Icon", "components": [ { "type": "Image", "fields": { "size": [60, 60] } } ] } ] },
      { "name": "Locked", "position": [300, 600, 0], "components": [
          { "type": "Image", "fields": { "size": [200, 100] } },
          { "type": "Button", "fields": { "interactable": false, "onClick": [ { "target": "/Box", "method": "EventProbe.Ping" } ] } } ] },
      { "name": "Field", "position": [0, 700, 0], "components": [
          { "type": "Image", "fields": { "size": [600, 100] } },
          { "type": "InputField", "fields": { "textComponent": "/Canvas/Field/Text" } } ],
        "children": [ { "name": "Text", "components": [ { "type": "Label" } ] } ] } ] } ] })";

class Pointer : public ::testing::Test {
protected:
    void SetUp() override {
        w.Load(kScene);
        w.Frames(1);
        w.ClearLog();
    }
    // Injects a mouse event and steps one frame.
    void Mouse(A action, Vec2 worldPoint) {
        w.input().Mouse(action, w.ScreenOf(worldPoint));
        w.Frames(1);
    }
    void Click(Vec2 worldPoint) {
        Mouse(A::Down, worldPoint);
        Mouse(A::Up, worldPoint);
    }
    PlatformWorld w;
};

TEST_F(Pointer, PressDragEveryHeldFrameReleaseToThePressedObject) {
    Mouse(A::Down, {-300, 300});
    EXPECT_THAT(w.Events(), ElementsAre("down Box"));  // only the enabled probe hears it
    const Input& input = w.world().Get<Input>();
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_EQ(input.touchCount(), 0);  // a mouse lists no touches
    Mouse(A::Move, {0, 0});
    w.Frames(1);  // held without moving still drags
    Mouse(A::Up, {300, -100});  // released away from where it was pressed
    EXPECT_THAT(w.Events(), ElementsAre("down Box", "drag Box", "drag Box", "up Box"));
    EXPECT_FALSE(input.GetMouseButton(0));
    EXPECT_TRUE(input.GetMouseButtonUp(0));
    // The follower moved to the pointer's last dragged position.
    EXPECT_NEAR(w.Find("/Box").localPosition.x, 0, 2);
    EXPECT_NEAR(w.Find("/Box").localPosition.y, 0, 2);
}

TEST_F(Pointer, APressAndReleaseInOneFrameFallInTwoFrames) {
    const Vec2 at = w.ScreenOf(Vec2{-300, 300});
    w.input().Mouse(A::Down, at);
    w.input().Mouse(A::Up, at);
    w.Frames(1);
    EXPECT_THAT(w.Events(), ElementsAre("down Box"));
    EXPECT_TRUE(w.world().Get<Input>().GetMouseButton(0));
    w.Frames(1);
    EXPECT_THAT(w.Events(), ElementsAre("down Box", "up Box"));
}

TEST_F(Pointer, TheTopmostColliderTakesThePress) {
    w.Find("/Box").localPosition = {0, -300, 0};  // over the pad, and drawn after it
    Click({0, -250});
    EXPECT_THAT(w.Events(), ElementsAre("down Box", "up Box"));
    w.ClearLog();
    Click({400, -500});
    EXPECT_THAT(w.Events(), ElementsAre("down Pad", "up Pad"));
}

TEST_F(Pointer, ButtonClickCallsItsBindingAndStartsNoDragBelow) {
    Mouse(A::Down, {20, -380});  // on the icon inside the button, over the pad
    Mouse(A::Move, {30, -390});
    EXPECT_THAT(w.Events(), IsEmpty());
    Mouse(A::Up, {30, -390});
    EXPECT_THAT(w.Events(), ElementsAre("ping "));
}

TEST_F(Pointer, NoClickWhenNotInteractableOrReleasedElsewhere) {
    Click({300, 600});  // the locked button
    EXPECT_THAT(w.Events(), IsEmpty());
    Mouse(A::Down, {0, -400});
    Mouse(A::Up, {0, 0});  // released off the button
    EXPECT_THAT(w.Events(), IsEmpty());
    // A button made non-interactable between press and release does not click.
    Mouse(A::Down, {0, -400});
    w.Find("/Canvas/Go").GetComponent<Button>()->interactable = false;
    Mouse(A::Up, {0, -400});
    EXPECT_THAT(w.Events(), IsEmpty());
    // A hidden button takes no press: the pad below gets it.
    w.Find("/Canvas/Go").SetActive(false);
    Click({0, -400});
    EXPECT_THAT(w.Events(), ElementsAre("down Pad", "up Pad"));
}

TEST_F(Pointer, TypingGoesToTheClickedFieldUntilAPressElsewhere) {
    auto& field = *w.Find("/Canvas/Field").GetComponent<InputField>();
    w.input().Inject(TextEvent{"ignored"});  // nothing focused
    Click({0, 700});
    EXPECT_TRUE(field.focused);
    w.input().Inject(TextEvent{"héllo"});
    w.input().Inject(KeyEvent{Key::Backspace});
    w.input().Inject(TextEvent{"!"});
    w.Frames(1);
    EXPECT_EQ(field.text, "héll!");
    EXPECT_EQ(w.Find("/Canvas/Field/Text").GetComponent<Label>()->text, "héll!");
    Click({-300, 300});
    EXPECT_FALSE(field.focused);
    w.input().Inject(TextEvent{"x"});
    w.Frames(1);
    EXPECT_EQ(field.text, "héll!");
    // Return ends the editing too.
    Click({0, 700});
    w.input().Inject(KeyEvent{Key::Return});
    w.input().Inject(TextEvent{"y"});
    w.Frames(1);
    EXPECT_EQ(field.text, "héll!");
}

TEST_F(Pointer, FingersListTouchesWithPhasesAndTheFirstOnePresses) {
    const Input& input = w.world().Get<Input>();
    const Vec2 box = w.ScreenOf(Vec2{-300, 300});
    w.input().Finger(A::Down, 0, box);
    w.Frames(1);
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    w.Frames(1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
    w.input().Finger(A::Move, 0, box + Vec2{10, 0});
    w.input().Finger(A::Down, 1, w.ScreenOf(Vec2{400, -500}));  // a second finger presses nothing
    w.Frames(1);
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
    w.input().Finger(A::Up, 0, box);
    w.input().Finger(A::Cancel, 1, box);
    w.Frames(1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Canceled);
    EXPECT_TRUE(input.GetMouseButtonUp(0));
    w.Frames(1);
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_THAT(w.Events(), ElementsAre("down Box", "drag Box", "drag Box", "up Box"));
}

}  // namespace
}  // namespace engine::test
