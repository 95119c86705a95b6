// An idle frame allocates nothing: once a scene has settled, a frame in which nothing changes
// (behaviours updating, one waiting to be shown before it starts, a routine and a delayed call
// waiting, trigger pairs resting on each other, buttons and labels drawn) makes no heap
// allocation on the frame loop's thread.
#include <gtest/gtest.h>

#include "engine/core/schema.h"
#include "engine/core/world.h"
#include "tests/engine/render/platform_world.h"
#include "tests/harness/allocation_counter.h"

namespace engine::test {
namespace {

// Counts its updates, and keeps a routine and a repeating call waiting far in the future.
struct Idler : Behaviour {
    static constexpr const char* kTypeName = "Idler";
    bool talks = false;  // logs a line every frame: an allocation the count must see
    int updates = 0;
    int ticks = 0;
    static void Describe(Schema<Idler>& s) {
        s.Field("enabled", &Idler::enabled).Field("talks", &Idler::talks);
        s.Method("Tick", &Idler::Tick);
    }
    void Start() override {
        InvokeRepeating("Tick", 1000, 1000);
        StartCoroutine(Wait());
    }
    void Update() override {
        ++updates;
        if (talks) Log("frame " + std::to_string(updates) + " of a behaviour that keeps talking");
    }
    void Tick() { ++ticks; }
    Routine Wait() {
        auto later = WaitForSeconds(1000);
        co_await later;
        ++ticks;
    }
};

const char* kScene = R"({ "name": "idle", "objects": [
  { "name": "Camera", "components": [ { "type": "Camera" } ] },
  { "name": "A", "components": [ { "type": "Idler" }, { "type": "EventProbe" } ] },
  { "name": "B", "components": [ { "type": "Idler" } ] },
  { "name": "Waiting", "active": false, "components": [ { "type": "Idler" } ] },
  { "name": "Off", "components": [ { "type": "Idler", "fields": { "enabled": false } } ] },
  { "name": "Left", "position": [-50, 0, 0], "components": [
      { "type": "BoxCollider2D", "fields": { "size": [200, 200], "isTrigger": true } }, { "type": "EventProbe" } ] },
  { "name": "Right", "position": [50, 0, 0], "components": [
      { "type": "BoxCollider2D", "fields": { "size": [200, 200], "isTrigger": true } } ] },
  { "name": "Far", "position": [400, 700, 0], "components": [ { "type": "CircleCollider2D", "fields": { "radius": 50 } } ] },
  { "name": "Panel", "position": [0, -600, 0], "children": [
      { "name": "Button", "components": [ { "type": "Image", "fields": { "color": [0, 0, 1, 1], "order": 5 } },
                                          { "type": "Button" } ] },
      { "name": "Caption", "components": [ { "type": "Label", "fields": { "text": "<color=red>Play</color> now", "order": 6 } } ] },
      { "name": "Sprite", "components": [ { "type": "SpriteRenderer", "fields": { "order": 1 } } ] } ] } ] })";

TEST(IdleFrame, ASettledEngineWorldAllocatesNothingFrameAfterFrame) {
    PlatformWorld w(270, 480, [](TypeRegistry& t) { t.Register<Idler>(); });
    w.Load(kScene);
    // The first frames start the behaviours, rasterise the text and grow the frame's scratch.
    w.Frames(10);
    ASSERT_EQ(w.ErrorTexts(), std::vector<std::string>{});
    ASSERT_EQ(w.Events(), (std::vector<std::string>{"trigger Left Right"})) << "the resting pair touches once";
    Idler& a = *w.Find("/A").GetComponent<Idler>();
    const int updatesBefore = a.updates;

    std::size_t allocations = 0;
    {
        const CountAllocations counting;
        w.Frames(120);
        allocations = counting.Count();
    }
    EXPECT_EQ(allocations, 0u) << "allocations in 120 idle frames";
    EXPECT_EQ(a.updates, updatesBefore + 120) << "the frames did run the behaviours";
    EXPECT_EQ(w.Find("/Waiting").GetComponent<Idler>()->updates, 0);
    EXPECT_EQ(w.Events(), (std::vector<std::string>{"trigger Left Right"}));
}

// The same world with one behaviour that logs a line every frame: the count sees it, so the
// test above can fail.
TEST(IdleFrame, ABehaviourThatLogsEveryFrameIsCounted) {
    PlatformWorld w(270, 480, [](TypeRegistry& t) { t.Register<Idler>(); });
    w.Load(kScene);
    w.Frames(10);
    w.Find("/B").GetComponent<Idler>()->talks = true;
    const CountAllocations counting;
    w.Frames(5);
    EXPECT_GE(counting.Count(), 5u);
}

}  // namespace
}  // namespace engine::test
