#pragma once
// Keyframe animations of scene objects ("bones"), read from a JSON asset. One format serves the
// character's skeleton (Armature) and small state-driven effects (Animator).
//
//   {
//     "animations": {
//       "idle_2": {
//         "duration": 2.0,          seconds; optional, default: the time of the last key
//         "playTimes": 0,           0 loops forever, n plays n times; optional, default 1
//         "bones": {
//           "head": {               a bone: an object's name (see Armature); "." = the object
//                                   carrying the animation component itself
//             "rotation":    [[0, 0], [1.0, 8], [2.0, 0]],          [seconds, degrees]
//             "translation": [[0, 0, 0], [1.0, 0, 12], [2.0, 0, 0]], [seconds, dx, dy]
//             "scale":       [[0, 1, 1], [1.0, 1.05, 0.95]],         [seconds, sx, sy]
//             "alpha":       [[0, 1], [2.0, 0.5]]                    [seconds, a]
//           }
//         }
//       }
//     }
//   }
//
// Every track is optional. A pose is the rest pose (the bone's transform in the scene) plus the
// animated offsets: rotation and translation are added to the rest values, scale and alpha
// multiply them (alpha: the "color" of the bone's pictures). Between keys values change
// linearly (rotation too, so 0 -> 360 is a full turn); before the first key a track holds its
// first value, after the last its last. Keys are in time order (two keys at one time make a
// jump) and lie within the duration. A bone without a track keeps its rest value for it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json_fwd.h"
#include "engine/core/math.h"

namespace engine {

class AnimationDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class V>
struct Keyframe {
    double time;
    V value;
};
template <class V>
using Track = std::vector<Keyframe<V>>;

struct BoneTimeline {
    std::string bone;
    Track<float> rotation;
    Track<Vec2> translation;
    Track<Vec2> scale;
    Track<float> alpha;
};

struct AnimationClip {
    std::string name;
    double duration = 0;            // seconds
    std::int64_t durationTicks = 0;  // the same in game-clock ticks
    int playTimes = 1;               // 0: loops forever
    std::vector<BoneTimeline> bones;
};

class AnimationSet {
public:
    std::string source;  // the asset path, for messages
    std::vector<AnimationClip> clips;
    const AnimationClip* Find(std::string_view name) const;
    int IndexOf(std::string_view name) const;  // -1 when absent
    std::string Names() const;                  // "idle, jump, hi", for messages
};

// Throws AnimationDataError naming the animation, bone, track and key that is wrong.
AnimationSet ParseAnimationSet(const Json& doc, std::string source);

// The track's value at `seconds` (linear between keys); `ifEmpty` when it has no keys.
float SampleTrack(const Track<float>& track, double seconds, float ifEmpty);
Vec2 SampleTrack(const Track<Vec2>& track, double seconds, Vec2 ifEmpty);

}  // namespace engine
