#pragma once
// The shipped scene (assets/scenes/game.json) in a TestWorld, set up as the game sets itself up
// headless: the engine's modules (rendering into a 270 x 480 frame, input, physics, sound) and
// the game's services, on the fixed clock of 1/60 s. The backend's address is a local port that
// refuses connections: the backend's failures are only logged. Tests drive it
// through the real input path and step frames until what they wait for holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/automation/script_input.h"
#include "engine/core/world.h"
#include "engine/store/prefs.h"
#include "src/app/tullo.h"
#include "tests/harness/test_world.h"
#include "tests/support/refusing_port.h"

namespace game::test {

class GameSceneWorld : public engine::test::TestWorld {
public:
    GameSceneWorld();

    // A start after the first one: the hints were seen, and the default settings are stored.
    void ReturningPlayer();
    // Loads the scene and runs its first frame.
    void Start();

    Tullo& tullo();
    engine::Prefs& prefs() { return world().prefs(); }

    // The error lines of everything but the backend client, which cannot reach its server here.
    std::vector<std::string> GameErrors() const;

    // Steps frames until `done` holds; false when it still does not after `maxFrames`.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 600);
    // The reveal is over: the living character shows and nothing of the reveal is still
    // scheduled.
    bool RevealEnded();

    // The body part i of the panel (in the order the slots' tags are listed), and the slot of
    // the outline that takes it.
    engine::SceneObject& Part(std::size_t i);
    engine::SceneObject& Slot(std::size_t i);

    // Presses on `from`, drags in a few frames to `to`, and releases there, as a player does.
    void Drag(engine::SceneObject& from, engine::SceneObject& to);
    // Presses and releases on the object.
    void Click(engine::SceneObject& object);

private:
    engine::automation::ScriptInput& input();

    engine::test::RefusingPort backend_;
};

}  // namespace game::test
