/*
 * Replays translation keys from the character's animation JSON and finds the animation whose pose
 * lies nearest a set of observed bone positions. The constructor keeps just the "animations"
 * object, and At samples it for one bone at one time. ClosestAnimation calls At for every
 * animation and observed bone, then ranks the animations by error.
 */
#include "tests/e2e/game/rig_motion.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>

namespace game::e2e {

using engine::Json;

RigMotion RigMotion::Shipped() {
    const std::string file = std::string(TULLO_TEST_ASSETS_DIR) + "/character/tullo_anim.json";
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read the character's animation data " + file);
    return RigMotion(Json::parse(in));
}

RigMotion::RigMotion(const Json& data) : data_(data.at("animations")) {}

std::vector<std::string> RigMotion::Animations() const {
    std::vector<std::string> names;
    for (auto& [name, clip] : data_.items()) names.push_back(name);
    return names;
}

std::vector<std::string> RigMotion::MovedBones() const {
    std::set<std::string> bones;
    for (auto& [name, clip] : data_.items())
        for (auto& [bone, tracks] : clip.at("bones").items())
            if (tracks.contains("translation")) bones.insert(bone);
    return {bones.begin(), bones.end()};
}

Offset RigMotion::At(const std::string& animation, const std::string& bone, double seconds) const {
    const Json& clip = data_.at(animation);
    const Json& bones = clip.at("bones");
    // A bone without translation keys gets a zero offset, so it is predicted at its rest position
    // and still counts in the match.
    if (!bones.contains(bone) || !bones.at(bone).contains("translation")) return {};
    const Json& keys = bones.at(bone).at("translation");
    const double duration = clip.contains("duration") ? clip.at("duration").get<double>() : keys.back().at(0).get<double>();
    const int rounds = clip.value("playTimes", 1);
    // The playhead within the current round; a finished animation holds its last frame.
    double t = seconds;
    if (duration > 0) {
        // With a 2 s duration, 5 s falls in round 2 at t = 1. If playTimes is 2, that round is
        // past the end and t stays at 2; zero or less loops forever.
        const double round = std::floor(seconds / duration);
        t = (rounds > 0 && round >= rounds) ? duration : seconds - round * duration;
    }
    if (t <= keys.front().at(0).get<double>()) return {keys.front().at(1).get<double>(), keys.front().at(2).get<double>()};
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const double t0 = keys[i - 1].at(0).get<double>(), t1 = keys[i].at(0).get<double>();
        if (t > t1) continue;
        // Keys at 1 s and 3 s with t = 1.5 give f = 0.25, so values 10 and 20 blend to 12.5.
        const double f = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0;
        auto lerp = [&](int axis) {
            const double a = keys[i - 1].at(axis).get<double>(), b = keys[i].at(axis).get<double>();
            return a + (b - a) * f;
        };
        return {lerp(1), lerp(2)};
    }
    // Reached when the duration runs past the last key, whose value then holds.
    return {keys.back().at(1).get<double>(), keys.back().at(2).get<double>()};
}

Match ClosestAnimation(const RigMotion& rig, const std::map<std::string, Offset>& rest,
                       const std::map<std::string, Offset>& seen, double seconds) {
    std::vector<std::pair<double, std::string>> scored;
    for (const std::string& animation : rig.Animations()) {
        double best = std::numeric_limits<double>::infinity();
        for (int frame = -1; frame <= 1; ++frame) {
            const double t = seconds + frame / 60.0;
            double worst = 0;
            for (auto& [bone, at] : seen) {
                // Without the clamp, a time just below zero would wrap to the end of the round.
                const Offset o = rig.At(animation, bone, std::max(0.0, t));
                const Offset r = rest.at(bone);
                // The largest single-axis miss counts: a bone off by 3 and 4 scores 4, not 5.
                // Every seen bone needs a rest entry, or at() throws.
                worst = std::max({worst, std::abs(at.x - (r.x + o.x)), std::abs(at.y - (r.y + o.y))});
            }
            best = std::min(best, worst);
        }
        scored.emplace_back(best, animation);
    }
    // Equal errors fall back to name order.
    std::sort(scored.begin(), scored.end());
    Match m;
    m.animation = scored.at(0).second;
    m.error = scored.at(0).first;
    m.runnerUp = scored.size() > 1 ? scored[1].first : std::numeric_limits<double>::infinity();
    return m;
}

}  // namespace game::e2e
