// One turn of the main loop, as every platform's loop drives it: frames at the frame rate after
// the start and after an input event, then the wait the world allows; on a fixed clock never
// a wait; and the world's wish to quit.
#include "engine/runtime/frame_step.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/world.h"

namespace engine {
namespace {

using std::chrono::microseconds;

struct LoopWorld {
    explicit LoopWorld(Clock clock) {
        World::Options options;
        options.clock = clock;
        options.log.toStderr = false;
        world = std::make_unique<World>(types, options);
    }
    TypeRegistry types;
    std::unique_ptr<World> world;
};

TEST(FrameStepTest, IdleWaitsComeOnlyAfterTheFramesThatFollowAnEvent) {
    LoopWorld w(Clock::Real());
    FrameStep step(*w.world);
    for (int i = 0; i < FrameStep::kFramesAfterEvent; ++i) {
        EXPECT_EQ(step.Run().idle, microseconds(0)) << "frame " << i << " after the start";
    }
    EXPECT_EQ(step.Run().idle, FrameStep::kLongestIdle) << "nothing is due: the longest wait";

    step.EventArrived();
    for (int i = 0; i < FrameStep::kFramesAfterEvent; ++i) EXPECT_EQ(step.Run().idle, microseconds(0));
    EXPECT_EQ(step.Run().idle, FrameStep::kLongestIdle);
    EXPECT_EQ(w.world->time().frameCount, 2 * FrameStep::kFramesAfterEvent + 2);
}

TEST(FrameStepTest, AFixedClockNeverWaitsAndQuitIsReported) {
    LoopWorld w(Clock::Fixed(0.01));
    FrameStep step(*w.world);
    for (int i = 0; i < 5; ++i) {
        const FramePace pace = step.Run();
        EXPECT_EQ(pace.idle, microseconds(0));
        EXPECT_FALSE(pace.quit);
    }
    w.world->RequestQuit();
    EXPECT_TRUE(step.QuitRequested());
    EXPECT_TRUE(step.Run().quit);
}

}  // namespace
}  // namespace engine
