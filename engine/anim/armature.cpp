/*
 * Plays named animations on a skeleton of scene objects by passing requests to a ClipPlayer. Play
 * and Update both go through EnsureBound, so binding, and with it the capture of the rest pose,
 * waits until first needed. Update scales the clock's ticks by timeScale before advancing.
 */
#include "engine/anim/armature.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/core/schema.h"

namespace engine {

Json Armature::RuntimeState() const { return Json{{"animation", CurrentAnimation()}, {"complete", isComplete()}}; }

void Armature::Describe(Schema<Armature>& s) {
    s.Field("animationFile", &Armature::animationFile)
        .Field("bones", &Armature::bones)
        .Field("defaultAnimation", &Armature::defaultAnimation)
        .Field("timeScale", &Armature::timeScale);
    s.Method("Stop", &Armature::Stop);
}

std::string Armature::Who() const { return "Armature on " + sceneObject().Path(); }

bool Armature::EnsureBound() {
    if (!animationFile) return false;
    // Assigning another animationFile leads to a new Bind on the next call, which restores the old
    // rest pose and drops the current animation.
    if (player_.set() != animationFile.get()) player_.Bind(animationFile, sceneObject(), bones, world().log(), Who());
    return true;
}

void Armature::Play(const std::string& animation, int playTimes) {
    if (!EnsureBound()) {
        LogError(Who() + ": cannot play \"" + animation + "\": no animationFile is set");
        return;
    }
    if (!player_.Play(animation, playTimes)) {
        LogError(Who() + ": no animation named \"" + animation + "\" in " + animationFile->source + " (it has " +
                 animationFile->Names() + ")");
        return;
    }
    playFrame_ = time().frameCount;
}

void Armature::Stop() { player_.Stop(); }

void Armature::Start() {
    // An animation that other code started before this first frame is kept; the default only fills
    // the gap.
    if (!defaultAnimation.empty() && CurrentAnimation().empty()) Play(defaultAnimation, -1);
}

void Armature::Update() {
    if (!EnsureBound()) return;
    if (playFrame_ == time().frameCount) return;  // started this frame: its first frame stands
    // A negative, infinite or NaN speed counts as 0. The player is still called with 0 ticks, so
    // the frozen pose is written again each frame.
    const double scale = std::isfinite(timeScale) && timeScale > 0 ? timeScale : 0.0;
    // The player takes whole ticks: 10 ticks at speed 0.25 are 2.5, rounded to 3.
    player_.Advance(std::llround(static_cast<double>(time().deltaTicks) * scale));
}

}  // namespace engine
