// The frame loop's order: Awake at creation, Start once before the first Update and only
// while active and enabled, OnDestroy at unload; handles going false; reloads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/core/probe.h"
#include "tests/harness/test_world.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;

// A is active and enabled, B sits on an inactive object and C is a disabled component, so each
// probe meets a different gate.
const char* kTwoProbes = R"({ "name": "s", "objects": [
  { "name": "A", "components": [ { "type": "Probe", "fields": { "label": "a", "logUpdates": true } } ] },
  { "name": "B", "active": false, "components": [ { "type": "Probe", "fields": { "label": "b", "logUpdates": true } } ] },
  { "name": "C", "components": [ { "type": "Probe", "enabled": false, "fields": { "label": "c", "logUpdates": true } } ] } ] })";

TEST(Lifecycle, AwakeAtCreationStartBeforeFirstUpdateOnlyWhileActiveAndEnabled) {
    TestWorld w(RegisterProbe, 0.5);
    w.Load(kTwoProbes);
    // Load alone wakes all three in file order, before a frame has run; being inactive or disabled
    // does not hold Awake back.
    EXPECT_THAT(w.LogTexts(), ElementsAre("Awake a", "Awake b", "Awake c"));
    w.ClearLog();
    w.Frames(2);
    // The first frame runs at time 0 and the second one 0.5 step later, hence 0.00 and 0.50.
    EXPECT_THAT(w.LogTexts(), ElementsAre("Start a", "Update a 0.00", "Update a 0.50"));

    w.ClearLog();
    w.Find("/B").SetActive(true);
    w.Find("/C").GetComponent<Probe>()->enabled = true;
    w.Frames(1);
    // Both late Starts come before the first Update of the frame, even A's, so starting is a pass
    // of its own ahead of the updates.
    EXPECT_THAT(w.LogTexts(), ElementsAre("Start b", "Start c", "Update a 1.00", "Update b 1.00", "Update c 1.00"));

    // Hiding stops Update but never repeats Start.
    w.ClearLog();
    w.Find("/B").SetActive(false);
    w.Frames(1);
    w.Find("/B").SetActive(true);
    w.Frames(1);
    // The clock runs on while B is hidden: B misses 1.50 and returns at 2.00.
    EXPECT_THAT(w.LogTexts(), ElementsAre("Update a 1.50", "Update c 1.50", "Update a 2.00", "Update b 2.00", "Update c 2.00"));
}

TEST(Lifecycle, ReloadDestroysEverythingHandlesGoFalseClassWideFieldsSurvive) {
    TestWorld w(RegisterProbe);
    w.Load(R"({ "name": "game", "objects": [
      { "name": "Main", "components": [ { "type": "Probe", "fields": { "label": "m", "other": "/Main/Kid" } } ],
        "children": [ { "name": "Kid" } ] } ] })");
    // The static counter outlives a test, so it is zeroed before an exact count is expected.
    Probe::loads = 0;
    Probe* first = w.Find("/Main").GetComponent<Probe>();
    ASSERT_EQ(Probe::instance.Get(), first);
    Handle<SceneObject> kid = first->other;
    // Once the reload has happened the raw pointer dangles, so the handles are asked from then on.
    Handle<Probe> probe(first);
    w.Frames(1);

    w.ClearLog();
    first->Reload();
    EXPECT_TRUE(probe) << "the reload waits for the end of the frame";
    w.Frames(1);
    EXPECT_FALSE(probe);
    EXPECT_FALSE(kid);
    EXPECT_EQ(Probe::loads, 1);
    // The old instance is gone, so the reloaded component registered itself.
    Probe* second = w.Find("/Main").GetComponent<Probe>();
    EXPECT_EQ(Probe::instance.Get(), second);
    // OnDestroy comes ahead of the new Awake. The scene is swapped at the end of the frame, so the
    // new Start has to wait for the next one.
    EXPECT_THAT(w.LogTexts(), ElementsAre("OnDestroy m", "Awake m"));
    w.ClearLog();
    w.Frames(1);
    EXPECT_THAT(w.LogTexts(), ElementsAre("Start m"));
}

TEST(Lifecycle, ADeadHandleStopsOnlyTheHandlerThatUsedIt) {
    TestWorld w(RegisterProbe);
    w.Load(R"({ "name": "s", "objects": [ { "name": "A", "components": [ { "type": "Probe" } ] } ] })");
    w.Frames(1);
    w.ClearLog();
    // The scene sets no "other", so Fail throws at its dereference. Ping is queued behind it and
    // must still run.
    w.Find("/A").GetComponent<Probe>()->Invoke("Fail", 0);
    w.Find("/A").GetComponent<Probe>()->Invoke("Ping", 0);
    w.Frames(2);
    const auto logs = w.LogTexts();
    // There is no "Fail after": the exception cut the handler short and became the middle entry,
    // an error naming the method and the handle's type.
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0], "Fail before");
    EXPECT_NE(logs[1].find("Probe.Fail"), std::string::npos) << logs[1];
    EXPECT_NE(logs[1].find("SceneObject"), std::string::npos) << logs[1];
    EXPECT_EQ(logs[2], "Ping  0.01");
}

TEST(Lifecycle, InstantiateCopiesTheSubtreeAndRedirectsInnerReferences) {
    TestWorld w(RegisterProbe);
    w.Load(R"({ "name": "s", "objects": [
      { "name": "Outside" },
      { "name": "Tile", "position": [5, 6, 0], "children": [ { "name": "Pic" }, { "name": "Count", "tag": "t" } ],
        "components": [ { "type": "Probe", "fields": { "label": "tile", "other": "/Outside", "list": ["/Tile/Pic", "/Outside"],
                                                      "peer": "/Tile" } } ] },
      { "name": "Wall" } ] })");
    w.ClearLog();
    SceneObject& copy = w.scene().Instantiate(w.Find("/Tile"), &w.Find("/Wall"));
    EXPECT_EQ(copy.Path(), "/Wall/Tile");
    EXPECT_EQ(copy.localPosition, (Vec3{5, 6, 0}));
    ASSERT_EQ(copy.children().size(), 2u);
    EXPECT_EQ(copy.children()[1]->tag, "t");
    Probe* p = copy.GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, w.Find("/Tile").GetComponent<Probe>());
    EXPECT_EQ(p->other.Get(), &w.Find("/Outside"));       // outside the copy: kept
    EXPECT_EQ(p->list[0].Get(), copy.children()[0].get());  // inside: redirected
    EXPECT_EQ(p->list[1].Get(), &w.Find("/Outside"));
    // "/Tile" named the original's own Probe, which lies inside the copied subtree, so the copy's
    // peer is the copy's Probe.
    EXPECT_EQ(p->peer.Get(), p);
    EXPECT_THAT(w.LogTexts(), ElementsAre("Awake tile"));
    w.ClearLog();
    w.Frames(1);
    // No frame ran between Load and the copy, so the original's Start was still due as well.
    EXPECT_THAT(w.LogTexts(), ElementsAre("Start tile", "Start tile"));
}

TEST(Lifecycle, WorldPositionFollowsParentsScaleAndRotation) {
    TestWorld w(RegisterProbe);
    w.Load(R"({ "name": "s", "objects": [
      { "name": "P", "position": [100, 0, 0], "rotation": 90, "scale": [2, 2, 1],
        "children": [ { "name": "C", "position": [10, 0, 3] } ] } ] })");
    SceneObject& c = w.Find("/P/C");
    const Vec3 wp = c.WorldPosition();
    // Scale, then rotate, then move: (10, 0) doubles to (20, 0), turns by 90 degrees to (0, 20)
    // and shifts by 100 to (100, 20).
    EXPECT_NEAR(wp.x, 100, 1e-4);
    EXPECT_NEAR(wp.y, 20, 1e-4);
    EXPECT_NEAR(wp.z, 3, 1e-4);
    c.SetWorldPosition({80, 0, 0});
    // The way back: (80, 0) less the parent's (100, 0) is (-20, 0), turned by -90 degrees (0, 20),
    // halved (0, 10).
    EXPECT_NEAR(c.localPosition.x, 0, 1e-4);
    EXPECT_NEAR(c.localPosition.y, 10, 1e-4);
    c.SetParent(nullptr, true);
    // Without a parent, local and world position are the same, so 80 shows that the world position
    // was kept.
    EXPECT_NEAR(c.localPosition.x, 80, 1e-4);
    EXPECT_EQ(c.Path(), "/C");
}

}  // namespace
}  // namespace engine::test
