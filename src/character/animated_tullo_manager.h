#pragma once
// The living character: resets its outfit to the default look and rests in "idle_2" when
// shown, and plays a random reaction (an animation with a voice clip) for two seconds each
// time the animate button is pressed.
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_info.h"

namespace engine {
class SkeletalAnimation;
}

namespace game {

class AnimatedTulloManager : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "AnimatedTulloManager";
    static void Describe(engine::Schema<AnimatedTulloManager>& s);

    static inline engine::Handle<AnimatedTulloManager> instance;

    using Pieces = std::vector<engine::Handle<engine::SceneObject>>;
    using Clips = std::vector<std::shared_ptr<engine::AudioClip>>;

    engine::Handle<engine::SceneObject> animatedTullo;  // carries the armature
    Pieces shirts, caps, hands, sunglass, necklace, eyebrows;  // outfit pieces by item index
    Clips toy, laugh, greatjob, dance, whyyy;                    // voice clips of the reactions

    void Start() override;
    void SetAnimatedTullo();
    void PlayTullo();
    void StopPlay();

private:
    engine::SkeletalAnimation& Armature() const;
};

}  // namespace game
