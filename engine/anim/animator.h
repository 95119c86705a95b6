#pragma once
// A state machine's parameters: named booleans that the scene's animation reads. Setting one
// may switch the object's animation (see the scene's "states").
//
//   { "type": "Animator", "fields": {
//       "animationFile": "anim/loader_diamond.json",
//       "defaultClip": "enter",
//       "states": [ { "when": "back", "clip": "leave" } ] } }
//
// The clips are keyframe animations in the same format as the skeletal runtime's (see
// animation_set.h); they move the animator's own object (bone ".") and objects under it by name.
// The state is the first entry of `states` whose boolean is true, else `defaultClip`; when the
// state changes (SetBool, or the first frame) its clip plays from the start at once. Without an
// animationFile the animator only keeps its booleans.
//
// Hidden and shown again, the animator starts over like a new one: its booleans go back to
// false and the default clip plays from the start (unless keepStateWhenHidden), so a transition
// shown a second time plays its entry again.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_set.h"
#include "engine/anim/clip_player.h"
#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"

namespace engine {

// One entry of an animator's state table: while the boolean `when` is true, `clip` plays.
struct AnimatorState {
    std::string when;
    std::string clip;
    friend bool operator==(const AnimatorState&, const AnimatorState&) = default;
};

class Animator : public Behaviour {
public:
    static constexpr const char* kTypeName = "Animator";
    std::shared_ptr<AnimationSet> animationFile;
    std::string defaultClip;
    std::vector<AnimatorState> states;
    bool keepStateWhenHidden = false;

    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const {
        auto it = bools_.find(name);
        return it != bools_.end() && it->second;
    }
    static void Describe(Schema<Animator>& s);

    Animator() = default;
    Animator(const Animator& other)
        : Behaviour(other),
          animationFile(other.animationFile),
          defaultClip(other.defaultClip),
          states(other.states),
          keepStateWhenHidden(other.keepStateWhenHidden) {}

    // The clip of the current state ("" none) and whether it is still playing.
    const std::string& CurrentClip() const { return player_.current(); }
    bool isPlaying() const { return player_.playing(); }
    Json RuntimeState() const override;

    void Start() override;
    void Update() override;

private:
    // The clip the booleans ask for.
    const std::string& WantedClip() const;
    // Plays the wanted clip when it is not the one playing (or always, with restart).
    void Enter(bool restart);
    bool EnsureBound();

    std::map<std::string, bool> bools_;
    ClipPlayer player_;
    std::int64_t playFrame_ = -1;  // the frame the current clip started: it stands that frame
    std::int64_t lastFrame_ = -1;  // the last frame the animator ran (Start or Update)
};

}  // namespace engine
