/*
 * Builds a world for a test in a fixed order: the types first, then the world made from them, then
 * its preferences and scene source. Both callbacks hold this object's address and use its members
 * later, so it must not move.
 */
#include "tests/harness/test_world.h"

#include "engine/core/json.h"
#include "engine/core/scene_loader.h"

namespace engine::test {

TestWorld::TestWorld(std::function<void(TypeRegistry&)> registerTypes, double stepSeconds, std::uint64_t seed) {
    registerTypes(types_);
    World::Options o;
    o.clock = Clock::Fixed(stepSeconds);
    o.seed = seed;
    o.log.toStderr = false;
    o.assetsRoot = TULLO_TEST_ASSETS_DIR;
    world_ = std::make_unique<World>(types_, o);
    SetUpPrefs(*world_, Prefs::InMemory([this](const std::string& line) { world_->log().Error(line); }));
    world_->SetSceneSource([this](const std::string& name) {
        // The first scene added under a name wins.
        for (auto& [n, text] : scenes_)
            if (n == name) return SceneDocument{Json::parse(text), name + ".json"};
        throw SceneError("no test scene named \"" + name + "\"");
    });
}

std::string TestWorld::AddScene(const std::string& json) {
    const std::string name = Json::parse(json).at("name").get<std::string>();
    scenes_.emplace_back(name, json);
    return name;
}

}  // namespace engine::test
