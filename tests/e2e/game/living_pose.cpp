/*
 * Tells which animation the living character is playing from where its bones are. The constructor
 * pairs each moved bone with its scene path and rest position, Print queues one print per bone,
 * and Read takes those prints back out of the finished run and compares them with the rig's
 * animations. Both walk bones_ in the same order, which is what ties a print to its bone.
 */
#include "tests/e2e/game/living_pose.h"

#include <map>
#include <stdexcept>

namespace game::e2e {

LivingPose::LivingPose() : rig_(RigMotion::Shipped()) {
    // The armature binds each bone to the first object of its name under the living character.
    const std::string armature = SceneFieldOf("/Main", "Tullo", "animatedTullo");
    for (const std::string& name : rig_.MovedBones()) {
        Bone b{name, FirstNamedUnder(armature, name), {}};
        if (b.path.empty()) throw std::runtime_error("the shipped scene has no bone \"" + name + "\" under " + armature);
        const Json& o = SceneObjectAt(b.path);
        if (o.contains("position")) b.rest = {o.at("position").at(0).get<double>(), o.at("position").at(1).get<double>()};
        bones_.push_back(b);
    }
}

std::size_t LivingPose::Print(Timeline& script) const {
    std::size_t first = 0;
    for (std::size_t i = 0; i < bones_.size(); ++i) {
        // The prints are consecutive, so the first index is enough to find bone i at handle + i.
        const std::size_t at = script.Print(bones_[i].path);
        if (i == 0) first = at;
    }
    return first;
}

Match LivingPose::Read(const GameOutput& run, std::size_t handle, double seconds) const {
    std::map<std::string, Offset> rest, seen;
    for (std::size_t i = 0; i < bones_.size(); ++i) {
        const Json& p = run.prints.at(handle + i);
        // Catches a handle that did not come from Print on this script.
        if (p.at("path") != bones_[i].path) throw std::runtime_error("print " + std::to_string(handle + i) + " is not of " + bones_[i].path);
        seen[bones_[i].name] = {p.at("position").at(0).get<double>(), p.at("position").at(1).get<double>()};
        rest[bones_[i].name] = bones_[i].rest;
    }
    return ClosestAnimation(rig_, rest, seen, seconds);
}

}  // namespace game::e2e
