// The controller's handlers for the living character.
#include "engine/anim/animator.h"
#include "src/app/tullo.h"
#include "src/character/animated_tullo_manager.h"

namespace game {

void Tullo::AnimateMe() {
    // The button goes dead before the reaction starts, so another press cannot start a second one
    // over it.
    animateBtn->interactable = false;
    AnimatedTulloManager::instance->PlayTullo();
}

void Tullo::ResetAnim() {
    auto* animator = animatedTullo->GetComponent<engine::Animator>();
    if (!animator) throw engine::NullReference(animatedTullo->Path() + " has no Animator");
    // All four flags are cleared, whichever was set.
    for (const char* name : {"tickle", "think", "dance", "hii"}) animator->SetBool(name, false);
}

}  // namespace game
