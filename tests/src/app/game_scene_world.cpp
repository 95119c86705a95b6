/*
 * Runs the shipped game scene in a test world and plays it through pointer input, one frame at a
 * time. The constructor points the game's two network addresses at the test backend, sets up the
 * engine and the game's services and adds the scene's text; Start() then loads the scene and runs
 * its first frame. Saved values that the game should find while loading, such as those of
 * ReturningPlayer(), must be set between the two. The lookups throw when something is absent, so a
 * test stops with a message instead of following a null pointer.
 */
#include "tests/src/app/game_scene_world.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "engine/runtime/engine_types.h"
#include "engine/runtime/net_setup.h"
#include "src/assembly/body_parts.h"
#include "src/assembly/builder.h"
#include "src/game_types.h"

namespace game::test {

namespace {
void RegisterAll(engine::TypeRegistry& types) {
    engine::RegisterEngineTypes(types);
    RegisterGameTypes(types);
}

std::string ShippedSceneText() {
    const std::string path = std::string(TULLO_TEST_ASSETS_DIR) + "/scenes/game.json";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the shipped scene " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

GameSceneWorld::GameSceneWorld() : TestWorld(RegisterAll, 1.0 / 60.0) {
    // Replaces the addresses before the scene is added, so its components talk to the backend of
    // this test.
    world().SetOverrides({{"APIManager", "Baseurl", engine::Json(backend_.Url("/tullo/api/"))},
                          {"InternetCheck", "probeUrl", engine::Json(backend_.Url("/probe"))}});
    engine::SetUpNetworking(world());
    engine::SetUpEngineModules(world(), engine::EngineSetup{true, "270x480", "Tullo", {}});
    SetUpGameServices(world());
    AddScene(ShippedSceneText());
}

void GameSceneWorld::ReturningPlayer() {
    prefs().SetInt("firstCoin", 1);
    prefs().SetInt("COINS", 300);
    prefs().SetInt("mute", 1);
    prefs().SetInt("tutorial", 1);
    prefs().SetInt("rateus", 1);
}

void GameSceneWorld::Start() {
    world().LoadSceneNow("game");
    Frames(1);
}

Tullo& GameSceneWorld::tullo() {
    Tullo* t = Tullo::instance.Get();
    if (!t) throw std::runtime_error("the scene has no Tullo");
    return *t;
}

std::vector<std::string> GameSceneWorld::GameErrors() const {
    std::vector<std::string> errors;
    // rfind with position 0 tests only the beginning of the text: errors that start with either
    // network component's name are left out.
    for (const std::string& e : ErrorTexts())
        if (e.rfind("APIManager", 0) != 0 && e.rfind("InternetCheck", 0) != 0) errors.push_back(e);
    return errors;
}

bool GameSceneWorld::StepUntil(const std::function<bool()>& done, int maxFrames) {
    // The condition is tested before each frame and once after the last, so one that already holds
    // costs no frame, even with maxFrames 0.
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        Frames(1);
    }
    return done();
}

bool GameSceneWorld::RevealEnded() {
    // Being visible is not enough: the reveal has ended once neither of the Builder's two delayed
    // calls is pending.
    const engine::Scheduler& scheduler = world().scheduler();
    return tullo().animatedTullo->activeSelf() && !scheduler.IsScheduled(*Builder::instance, "ResetLoader") &&
           !scheduler.IsScheduled(*Builder::instance, "ResetAnimObj");
}

engine::SceneObject& GameSceneWorld::Part(std::size_t i) { return *tullo().scrollElements.at(i); }

engine::SceneObject& GameSceneWorld::Slot(std::size_t i) {
    engine::SceneObject* slot = nullptr;
    scene().Visit([&](engine::SceneObject& o) {
        // Takes the first match in visiting order; the tag must come with a Builder.
        if (!slot && o.tag == kBodyPartTags.at(i) && o.GetComponent<Builder>()) slot = &o;
    });
    if (!slot) throw std::runtime_error("the scene has no slot for " + std::string(kBodyPartTags.at(i)));
    return *slot;
}

engine::automation::ScriptInput& GameSceneWorld::input() { return world().Get<engine::automation::ScriptInput>(); }

void GameSceneWorld::Drag(engine::SceneObject& from, engine::SceneObject& to) {
    const auto a = input().ScreenPointOf(from);
    const auto b = input().ScreenPointOf(to);
    if (!a || !b) throw std::runtime_error("drag from " + from.Path() + " to " + to.Path() + ": not both on screen");
    constexpr int kMoves = 8;
    input().PointerDown(*a);
    Frames(1);
    // Eight equal steps, a frame each: from x 0 to 80 the pointer visits 10, 20 and so on to 80,
    // reaching the target before the release. Both points are taken at the start, so a target that
    // moves is not followed.
    for (int i = 1; i <= kMoves; ++i) {
        const float t = static_cast<float>(i) / kMoves;
        input().PointerMove({a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t});
        Frames(1);
    }
    input().PointerUp(*b);
    Frames(1);
}

void GameSceneWorld::Click(engine::SceneObject& object) {
    const auto p = input().ScreenPointOf(object);
    if (!p) throw std::runtime_error("click on " + object.Path() + ": not on screen");
    // Press and release get a frame each, so the game sees them one after the other.
    input().PointerDown(*p);
    Frames(1);
    input().PointerUp(*p);
    Frames(1);
}

}  // namespace game::test
