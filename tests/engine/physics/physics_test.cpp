// 2D physics: trigger-enter events through the real frame loop, and point queries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/physics/physics2d.h"
#include "tests/engine/render/platform_world.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

const char* kPair = R"({ "name": "pair", "objects": [
  { "name": "Slot", "position": [0, 0, 0], "components": [
      { "type": "BoxCollider2D", "fields": { "size": [100, 100], "isTrigger": true } }, { "type": "EventProbe" } ] },
  { "name": "Part", "position": [500, 0, 0], "components": [
      { "type": "CircleCollider2D", "fields": { "radius": 20 } }, { "type": "EventProbe" } ] },
  { "name": "Solid", "position": [-500, 0, 0], "components": [
      { "type": "BoxCollider2D", "fields": { "size": [100, 100] } }, { "type": "EventProbe" } ] } ] })";

class Triggers : public ::testing::Test {
protected:
    void SetUp() override {
        w.Load(kPair);
        w.Frames(1);
    }
    std::vector<std::string> StepEvents() {
        w.ClearLog();
        w.Frames(1);
        return w.Events();
    }
    PlatformWorld w;
};

TEST_F(Triggers, EnterOnceOnBothSidesThenAgainOnlyAfterSeparating) {
    EXPECT_THAT(StepEvents(), IsEmpty());
    w.Find("/Part").localPosition = {60, 0, 0};  // circle reaches into the box (edge at 50)
    EXPECT_THAT(StepEvents(), ElementsAre("trigger Slot Part", "trigger Part Slot"));
    w.Find("/Part").localPosition = {30, 10, 0};
    EXPECT_THAT(StepEvents(), IsEmpty());  // still overlapping
    w.Find("/Part").localPosition = {71, 0, 0};  // clear of the box
    EXPECT_THAT(StepEvents(), IsEmpty());
    w.Find("/Part").localPosition = {0, 0, 0};
    EXPECT_THAT(StepEvents(), ElementsAre("trigger Slot Part", "trigger Part Slot"));
}

TEST_F(Triggers, NoEventWithoutATriggerOrForHiddenOrDisabledColliders) {
    w.Find("/Part").localPosition = {-480, 0, 0};  // on the solid box: neither is a trigger
    EXPECT_THAT(StepEvents(), IsEmpty());
    w.Find("/Part").localPosition = {0, 0, 0};
    w.Find("/Slot").SetActive(false);
    EXPECT_THAT(StepEvents(), IsEmpty());
    w.Find("/Slot").SetActive(true);
    w.Find("/Slot").GetComponent<BoxCollider2D>()->enabled = false;
    EXPECT_THAT(StepEvents(), IsEmpty());
    // Taking part again counts as beginning to overlap.
    w.Find("/Slot").GetComponent<BoxCollider2D>()->enabled = true;
    EXPECT_THAT(StepEvents(), ElementsAre("trigger Slot Part", "trigger Part Slot"));
}

TEST_F(Triggers, CollidersFollowTheirObjectsWorldPositionAndScale) {
    // The slot's parent moves and grows it: a box 300 wide around x = 1000.
    SceneObject& holder = w.scene().CreateRoot("Holder");
    holder.localPosition = {1000, 0, 0};
    holder.localScale = {3, 3, 1};
    w.Find("/Slot").SetParent(&holder, false);
    w.Find("/Part").localPosition = {1160, 0, 0};  // 150 + 20 reach
    // The slot now comes after the part in tree order, so the part hears it first.
    EXPECT_THAT(StepEvents(), ElementsAre("trigger Part Slot", "trigger Slot Part"));
}

TEST_F(Triggers, SeveralPairsBeginningInOneStepEachRaiseTheirEvents) {
    // Two parts enter in one step; each is told, in tree order, and the slot hears both.
    SceneObject& second = w.scene().Instantiate(w.Find("/Part"), nullptr);
    second.name = "Part2";
    w.Find("/Part").localPosition = {40, 0, 0};
    second.localPosition = {-40, 0, 0};
    EXPECT_THAT(StepEvents(), UnorderedElementsAre("trigger Slot Part", "trigger Part Slot", "trigger Slot Part2", "trigger Part2 Slot"));
    EXPECT_EQ(w.world().Get<Physics2D>().touchingPairs(), 2u);
}

TEST(PointQuery, TheLastInTreeOrderIsOnTop) {
    PlatformWorld w;
    w.Load(kPair);
    Physics2D& physics = w.world().Get<Physics2D>();
    EXPECT_EQ(physics.OverlapPoint({-500, 40}), w.Find("/Solid").GetComponent<Collider2D>());
    EXPECT_EQ(physics.OverlapPoint({200, 0}), nullptr);
    w.Find("/Part").localPosition = {10, 0, 0};
    EXPECT_EQ(physics.OverlapPointAll({10, 0}).size(), 2u);
    EXPECT_EQ(physics.OverlapPoint({10, 0}), w.Find("/Part").GetComponent<Collider2D>());
    EXPECT_EQ(physics.OverlapPoint({45, 45}), w.Find("/Slot").GetComponent<Collider2D>());  // the box corner, outside the circle
}

}  // namespace
}  // namespace engine::test
