#pragma once
// Plays the clips of an AnimationSet on scene objects: binds the set's bone names to objects,
// keeps their rest pose, moves a playhead on the game clock and poses the bones.
//
// Only the channels some clip of the set animates (position, rotation, scale, alpha) are
// written, so a bone's other values stay free for the game to set. Stopping, or a clip that
// does not move a bone, leaves the bone at its rest values.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_set.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace engine {

class Component;
class Logger;
class SceneObject;
struct FieldInfo;

class ClipPlayer {
public:
    ClipPlayer() = default;
    // A copy (of a template object) binds afresh to its own objects.
    ClipPlayer(const ClipPlayer&) {}
    ClipPlayer& operator=(const ClipPlayer&) = delete;

    // Binds the set's bones: to the objects in `bones` by their names when the list is not
    // empty, otherwise to the first object of that name under `root`; "." is `root` itself.
    // Rest poses are the bones' transforms now. A bone that cannot be found is logged once,
    // prefixed with `who`, and stays still. A previous binding is first put back at rest.
    void Bind(std::shared_ptr<const AnimationSet> set, SceneObject& root, const std::vector<Handle<SceneObject>>& bones,
              Logger& log, const std::string& who);
    const AnimationSet* set() const { return set_.get(); }

    // Starts the clip from its first frame and poses it at once. playTimes < 0: as many times
    // as the clip says; 0: forever. False (and nothing changes) when the set has no such clip.
    bool Play(std::string_view clip, int playTimes);
    // Back to the rest pose; nothing plays.
    void Stop();
    // Moves the playhead and poses the bones. A finished clip holds its last frame.
    void Advance(std::int64_t ticks);

    const std::string& current() const;
    bool playing() const { return clip_ >= 0 && !complete_; }
    bool complete() const { return complete_; }
    double position() const;  // seconds into the current play of the clip

private:
    enum Channel : unsigned { kPosition = 1, kRotation = 2, kScale = 4, kAlpha = 8 };
    struct AlphaTarget {
        Handle<Component> component;
        const FieldInfo* field;
        float rest;
    };
    struct Bone {
        Handle<SceneObject> object;
        unsigned channels = 0;
        Vec3 position{}, scale{1, 1, 1};
        float rotation = 0;
        std::vector<AlphaTarget> alpha;
    };

    void Pose();
    void RestBone(Bone& b);
    void RestoreRest();
    std::int64_t PlayheadTicks() const;

    std::shared_ptr<const AnimationSet> set_;
    std::vector<Bone> bones_;
    std::vector<std::vector<int>> boneOf_;  // per clip, per timeline: index into bones_, or -1
    int clip_ = -1;
    int playTimes_ = 1;
    std::int64_t elapsed_ = 0;
    bool complete_ = false;
    std::vector<char> moved_;  // scratch for Pose: which bones the clip moved
};

}  // namespace engine
