#include "engine/runtime/frame_pacing.h"

#include <algorithm>
#include <optional>

#include "engine/anim/animator.h"
#include "engine/anim/armature.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/net/http_client.h"

namespace engine {

namespace {

// An animation that is still running moves something in its next frames, even when this
// frame's picture happened not to change (a clip holding a key, an object off screen).
bool AnythingAnimating(const World& world) {
    const Scene* scene = world.scene();
    if (!scene) return false;
    bool animating = false;
    scene->Visit([&](SceneObject& o) {
        if (animating) return;
        const Animator* animator = o.GetComponent<Animator>();
        const Armature* armature = o.GetComponent<Armature>();
        const bool running = (animator && animator->enabled && animator->isPlaying()) ||
                             (armature && armature->enabled && !armature->CurrentAnimation().empty() &&
                              !armature->isComplete());
        animating = running && o.activeInHierarchy();
    });
    return animating;
}

}  // namespace

std::int64_t IdleTicks(World& world, bool frameWasDrawn, std::int64_t capTicks) {
    if (frameWasDrawn) return 0;
    if (const HttpClient* http = world.Find<HttpClient>(); http && http->InFlight() > 0) return 0;
    const std::int64_t now = world.time().ticks;
    std::int64_t wait = capTicks;
    auto towards = [&](std::optional<std::int64_t> due) {
        if (due) wait = std::min({wait, *due - now, kLongestTimedSleepTicks});
    };
    towards(world.scheduler().NextDueTick());
    towards(world.routines().NextWakeTick(now));
    if (wait <= 0) return 0;
    if (AnythingAnimating(world)) return 0;
    return wait;
}

}  // namespace engine
