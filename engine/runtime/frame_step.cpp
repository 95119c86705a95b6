/*
 * Runs one frame of the world and works out how long the loop may wait after it, which stays 0 on
 * a fixed clock and during the eager frames.
 */
#include "engine/runtime/frame_step.h"

#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "engine/runtime/frame_pacing.h"

namespace engine {

FrameStep::FrameStep(World& world) : world_(world), renderer_(world.Find<Renderer>()) {}

bool FrameStep::QuitRequested() const {
    return world_.quitRequested();
}

FramePace FrameStep::Run() {
    const std::int64_t drawnBefore = renderer_ ? renderer_->framesDrawn() : 0;
    world_.Step();
    FramePace pace;
    pace.quit = world_.quitRequested();
    if (world_.clock().fixed()) return pace;  // every frame at the frame rate, as the step promises
    const bool drawn = renderer_ && renderer_->framesDrawn() != drawnBefore;
    // After EventArrived two frames return idle 0 here, and the third is the first to ask
    // IdleTicks.
    if (eagerFrames_ > 0) {
        --eagerFrames_;
        return pace;
    }
    const std::int64_t idle = IdleTicks(world_, drawn, std::chrono::microseconds(kLongestIdle).count());
    pace.idle = std::chrono::microseconds(idle);
    return pace;
}

}  // namespace engine
