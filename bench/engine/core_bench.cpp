// The frame loop's own cost: the baseline for the game's per-frame budget.
#include <benchmark/benchmark.h>

#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "engine/core/schema.h"
#include "engine/core/world.h"
#include "engine/store/prefs.h"

namespace {

using namespace engine;

// Counts its own calls, giving a frame the least possible script work: Update runs as the
// per-frame hook, while Tick is described to the schema by name so that Invoke("Tick", delay) can
// find it.
struct Ticker : Behaviour {
    static constexpr const char* kTypeName = "Ticker";
    static void Describe(Schema<Ticker>& s) { s.Method("Tick", &Ticker::Tick); }
    int ticks = 0;
    void Update() override { ++ticks; }
    void Tick() { ++ticks; }
};

std::unique_ptr<World> MakeWorld(TypeRegistry& types, int objects, int behaviours) {
    // Must come before the scene is loaded, since the document names its components by the type
    // string "Ticker".
    types.Register<Ticker>();
    World::Options o;
    o.clock = Clock::Fixed(1.0 / 60.0);
    o.seed = 1;
    o.log.toStderr = false;
    auto world = std::make_unique<World>(types, o);
    Json doc = {{"name", "bench"}, {"objects", Json::array()}};
    // Ten roots, each with a few levels of children, like a real screen.
    for (int i = 0; i < objects; ++i) {
        // Every object is a root, and only the first ones carry a Ticker: with 1000 and 300, o0 to
        // o299 have one and o300 to o999 are bare.
        Json obj = {{"name", "o" + std::to_string(i)}};
        if (i < behaviours) obj["components"] = Json::array({Json{{"type", "Ticker"}}});
        doc["objects"].push_back(obj);
    }
    world->LoadSceneNow(SceneDocument{doc, "bench.json"});
    // Runs the first frame after loading here, outside the callers' timed loops.
    world->Step();
    return world;
}

void BM_EmptyFrame_1000Objects_300Behaviours(benchmark::State& state) {
    TypeRegistry types;
    auto world = MakeWorld(types, 1000, 300);
    for (auto _ : state) world->Step();
}
BENCHMARK(BM_EmptyFrame_1000Objects_300Behaviours);

void BM_Frame_10000PendingDelayedCalls(benchmark::State& state) {
    TypeRegistry types;
    auto world = MakeWorld(types, 100, 100);
    // The first root is o0, which has a Ticker as long as behaviours is above zero.
    auto& ticker = *world->scene()->roots()[0]->GetComponent<Ticker>();
    // Due far in the future: the frame only looks at the earliest.
    for (int i = 0; i < 10000; ++i) ticker.Invoke("Tick", 1e6 + i);
    for (auto _ : state) world->Step();
    benchmark::DoNotOptimize(world->scheduler().Pending());
}
BENCHMARK(BM_Frame_10000PendingDelayedCalls);

void BM_Frame_10000DelayedCallsDueOverTime(benchmark::State& state) {
    TypeRegistry types;
    auto world = MakeWorld(types, 100, 100);
    auto& ticker = *world->scene()->roots()[0]->GetComponent<Ticker>();
    for (auto _ : state) {
        state.PauseTiming();
        // Refills untimed once fewer than 100 calls wait. The delays run from 0 to 599/60, about
        // 9.98 s, in 600 steps of one 1/60 s frame, so each step gets 16 or 17 of the 10000 calls.
        if (world->scheduler().Pending() < 100)
            for (int i = 0; i < 10000; ++i) ticker.Invoke("Tick", (i % 600) / 60.0);
        state.ResumeTiming();
        world->Step();
    }
}
BENCHMARK(BM_Frame_10000DelayedCallsDueOverTime);

}  // namespace

BENCHMARK_MAIN();
