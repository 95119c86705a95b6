// Cost of one frame of skeletal animation: a world's frame that advances the playhead and poses
// every bone of a character-sized rig (24 bones, rotation, translation and scale tracks of 8 keys each).
#include <benchmark/benchmark.h>

#include "engine/anim/armature.h"
#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "engine/core/world.h"

namespace {

using namespace engine;

Json RigAnimations(int bones) {
    Json tracks = Json::object();
    for (int b = 0; b < bones; ++b) {
        Json rot = Json::array(), pos = Json::array(), scale = Json::array();
        for (int k = 0; k < 8; ++k) {
            const double t = k * (2.0 / 7);
            rot.push_back({t, (k % 2) * 10.0});
            pos.push_back({t, k * 0.5, -k * 0.25});
            scale.push_back({t, 1 + k * 0.01, 1 - k * 0.01});
        }
        tracks["bone" + std::to_string(b)] = {{"rotation", rot}, {"translation", pos}, {"scale", scale}};
    }
    return {{"animations", {{"idle", {{"duration", 2.0}, {"playTimes", 0}, {"bones", tracks}}}}}};
}

void BM_ArmatureFrame(benchmark::State& state) {
    const int bones = static_cast<int>(state.range(0));
    TypeRegistry types;
    types.Register<Armature>();
    World::Options o;
    o.log.toStderr = false;
    World world(types, o);
    Json objects = Json::array();
    Json children = Json::array();
    for (int b = 0; b < bones; ++b) children.push_back({{"name", "bone" + std::to_string(b)}, {"position", {b, 0}}});
    objects.push_back({{"name", "Rig"}, {"components", {{{"type", "Armature"}}}}, {"children", children}});
    world.LoadSceneNow(SceneDocument{Json{{"name", "bench"}, {"objects", objects}}, "bench.json"});
    auto* armature = world.scene()->Find("/Rig")->GetComponent<Armature>();
    armature->animationFile = std::make_shared<AnimationSet>(ParseAnimationSet(RigAnimations(bones), "bench"));
    world.Step();
    armature->Play("idle", -1);
    SceneObject* bone0 = world.scene()->Find("/Rig/bone0");
    for (auto _ : state) {
        world.Step();  // a whole frame of a world holding only the rig
        benchmark::DoNotOptimize(bone0->localRotation);
    }
}
BENCHMARK(BM_ArmatureFrame)->Arg(24);

}  // namespace

BENCHMARK_MAIN();
