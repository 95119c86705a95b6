#pragma once
// The 2D skeletal-animation runtime: an armature of bones carried by scene objects. Each bone is
// a scene object under the armature's object (outfit pieces are children of bones and move with
// them); the animations come from a keyframe file (see animation_set.h for its format).
//
//   { "type": "Armature", "fields": {
//       "animationFile": "character/tullo_anim.json",
//       "defaultAnimation": "idle_2",
//       "bones": ["/Tullo/Body", "/Tullo/Body/Head"] } }     optional
//
// Bones are the objects in `bones`, matched to the data's bone names by object name; without a
// list, the first object of each name under the armature's object ("." is the object itself).
// The rest pose is the bones' transforms from the scene, taken before the first animation
// plays; a pose is rest + the animation's offsets, so stopping restores the rest pose.
//
// Play takes over at once with no cross-fade: the named animation's first frame is posed in the
// same call, and the playhead moves by the game clock's delta time from the next frame on. An
// animation with a finite play count ends on its last frame and holds it.
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_set.h"
#include "engine/anim/clip_player.h"
#include "engine/anim/skeletal_animation.h"
#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"

namespace engine {

class Armature : public Behaviour, public SkeletalAnimation {
public:
    static constexpr const char* kTypeName = "Armature";
    std::shared_ptr<AnimationSet> animationFile;
    std::vector<Handle<SceneObject>> bones;
    std::string defaultAnimation;  // played (as the data says) at the first frame; "" none
    float timeScale = 1;           // playback speed; 0 freezes

    static void Describe(Schema<Armature>& s);

    Armature() = default;
    Armature(const Armature& other)
        : Behaviour(other),
          SkeletalAnimation(other),
          animationFile(other.animationFile),
          bones(other.bones),
          defaultAnimation(other.defaultAnimation),
          timeScale(other.timeScale) {}

    // playTimes -1: as many times as the data says; 0: loop forever; n: n times. An unknown name
    // is logged as an error naming the armature and the name, and nothing changes.
    void Play(const std::string& animation, int playTimes) override;
    const std::string& CurrentAnimation() const override { return player_.current(); }
    // Back to the rest pose; nothing plays.
    void Stop();
    // The current animation has played all its rounds (never for a loop).
    bool isComplete() const { return player_.complete(); }
    Json RuntimeState() const override;
    // Seconds into the current round of the current animation.
    double position() const { return player_.position(); }

    void Start() override;
    void Update() override;

private:
    bool EnsureBound();
    std::string Who() const;

    ClipPlayer player_;
    std::int64_t playFrame_ = -1;  // the frame of the last Play: its first frame stands that frame
};

}  // namespace engine
