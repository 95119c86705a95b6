#pragma once
// Tells which animation the living character is playing from where its bones are. A scripted
// run can print a bone's local position but not the armature's current animation, so the test
// predicts each animation's pose from the character's animation data (the translation keys, as
// the armature plays them: rest position plus the keyed offset, linear between keys, rounds as
// the data says) and picks the one that matches what the run printed.
#include <map>
#include <string>
#include <vector>

#include "engine/core/json.h"

namespace game::e2e {

struct Offset {
    double x = 0, y = 0;
};

class RigMotion {
public:
    // The shipped animation data of the living character.
    static RigMotion Shipped();
    explicit RigMotion(const engine::Json& data);

    std::vector<std::string> Animations() const;
    // The bones that some animation moves.
    std::vector<std::string> MovedBones() const;
    // The keyed offset of `bone` at `seconds` into `animation`, played as the data says.
    Offset At(const std::string& animation, const std::string& bone, double seconds) const;

private:
    engine::Json data_;
};

struct Match {
    std::string animation;  // the best one
    double error = 0;       // its largest distance from a printed bone, in scene units
    double runnerUp = 0;    // the same for the next best animation
};

// Which animation explains the printed bone positions (`seen`, bone -> local x, y) best at about
// `seconds` into it; the time may be off by a frame either way.
Match ClosestAnimation(const RigMotion& rig, const std::map<std::string, Offset>& rest,
                       const std::map<std::string, Offset>& seen, double seconds);

}  // namespace game::e2e
