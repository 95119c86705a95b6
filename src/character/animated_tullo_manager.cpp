/*
 * Drives the animated character: it resets the outfit to a default look, plays a random reaction
 * with a matching voice clip, and returns to the idle animation afterwards. Every animation goes
 * through the armature looked up on the character object at the time of the call. A reaction
 * schedules its own end, and that end also makes the shared Tullo object's animate button usable
 * again.
 */
#include "src/character/animated_tullo_manager.h"

#include <array>

#include "engine/anim/skeletal_animation.h"
#include "engine/core/random.h"
#include "engine/audio/audio_source.h"
#include "engine/core/schema.h"
#include "src/app/tullo.h"

namespace game {

void AnimatedTulloManager::Describe(engine::Schema<AnimatedTulloManager>& s) {
    s.Field("animatedTullo", &AnimatedTulloManager::animatedTullo)
        .Field("shirts", &AnimatedTulloManager::shirts)
        .Field("caps", &AnimatedTulloManager::caps)
        .Field("hands", &AnimatedTulloManager::hands)
        .Field("sunglass", &AnimatedTulloManager::sunglass)
        .Field("necklace", &AnimatedTulloManager::necklace)
        .Field("eyebrows", &AnimatedTulloManager::eyebrows)
        .Field("toy", &AnimatedTulloManager::toy)
        .Field("laugh", &AnimatedTulloManager::laugh)
        .Field("greatjob", &AnimatedTulloManager::greatjob)
        .Field("dance", &AnimatedTulloManager::dance)
        .Field("whyyy", &AnimatedTulloManager::whyyy);
    s.Method("SetAnimatedTullo", &AnimatedTulloManager::SetAnimatedTullo)
        .Method("PlayTullo", &AnimatedTulloManager::PlayTullo)
        .Method("StopPlay", &AnimatedTulloManager::StopPlay);
}

void AnimatedTulloManager::Start() {
    // The first one to start keeps the shared pointer; a later one does not replace it while it is
    // set.
    if (!instance) instance = this;
}

// Returns the first component that is a SkeletalAnimation or derives from it, and throws when
// there is none, so callers can use the reference unchecked.
engine::SkeletalAnimation& AnimatedTulloManager::Armature() const {
    for (auto& c : animatedTullo->components())
        if (auto* armature = dynamic_cast<engine::SkeletalAnimation*>(c.get())) return *armature;
    throw engine::NullReference(animatedTullo->Path() + " carries no armature to play animations on");
}

void AnimatedTulloManager::SetAnimatedTullo() {
    // The shirt count sets the range for all six lists. at() throws if another list is shorter,
    // and pieces beyond that count in a longer list are left as they are.
    for (std::size_t i = 0; i < shirts.size(); ++i)
        for (Pieces* list : {&shirts, &caps, &sunglass, &necklace, &hands, &eyebrows}) list->at(i)->SetActive(false);
    // Hands and eyebrows get their first piece back after the sweep, so this has to follow the
    // loop; the other four kinds stay off.
    hands.at(0)->SetActive(true);
    eyebrows.at(0)->SetActive(true);
    Armature().Play("idle_2", -1);
}

void AnimatedTulloManager::PlayTullo() {
    struct Reaction {
        const char* animation;
        Clips AnimatedTulloManager::*clips;
    };
    // The pairs are fixed: "jump" goes with the dance clips, "hi" with greatjob, "idle" with laugh.
    static constexpr std::array<Reaction, 5> kReactions = {{{"think", &AnimatedTulloManager::toy},
                                                            {"jump", &AnimatedTulloManager::dance},
                                                            {"hi", &AnimatedTulloManager::greatjob},
                                                            {"tickle", &AnimatedTulloManager::whyyy},
                                                            {"idle", &AnimatedTulloManager::laugh}}};
    // The bounds are the first and last index of kReactions and must change with its size.
    const Reaction& r = kReactions[static_cast<std::size_t>(random().RangeInclusive(0, 4))];
    Armature().Play(r.animation, -1);
    // The table stores a pointer to member, so the list is read from this object at play time and
    // holds whatever clips are assigned to it then.
    const Clips& clips = this->*r.clips;
    // An empty list has to stop here, because the random pick below would otherwise be asked for
    // the range 0 to -1.
    if (clips.empty()) throw engine::NullReference(std::string("the clip list for \"") + r.animation + "\" is empty");
    auto* voice = sceneObject().GetComponent<engine::AudioSource>();
    if (!voice) throw engine::NullReference(sceneObject().Path() + " has no AudioSource for the voice clips");
    voice->clip = clips[static_cast<std::size_t>(random().RangeInclusive(0, static_cast<int>(clips.size()) - 1))];
    voice->Play();
    // The method is named by a string both here and in Describe, so a rename has to reach both
    // places.
    Invoke("StopPlay", 2.0);
}

void AnimatedTulloManager::StopPlay() {
    Armature().Play("idle_2", -1);
    // PlayTullo does not disable the button itself; code that does so before a reaction gets it
    // back here.
    Tullo::instance->animateBtn->interactable = true;
}

}  // namespace game
