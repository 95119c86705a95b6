#pragma once
// The living character's pose in a scripted run: its moved bones printed in one go, read back
// and matched against the animation data (rig_motion.h).
#include <string>
#include <vector>

#include "tests/e2e/game/game_run.h"
#include "tests/e2e/game/rig_motion.h"

namespace game::e2e {

struct Bone {
    std::string name, path;  // the bone's object in the shipped scene
    Offset rest;             // its position there
};

class LivingPose {
public:
    LivingPose();
    // Prints every moved bone; returns a handle for Read.
    std::size_t Print(Timeline& script) const;
    // The animation that the bones printed by Print(handle) show, `seconds` into it.
    Match Read(const GameOutput& run, std::size_t handle, double seconds) const;

private:
    RigMotion rig_;
    std::vector<Bone> bones_;
};

}  // namespace game::e2e
