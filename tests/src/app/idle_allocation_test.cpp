// The living character resting on the main screen after the reveal, nothing touched: its idle
// animation plays and every frame is drawn, and no frame allocates on the frame loop's thread.
#include <gtest/gtest.h>

#include "engine/render/renderer.h"
#include "tests/harness/allocation_counter.h"
#include "tests/src/app/game_scene_world.h"

namespace game::test {
namespace {

TEST(IdleMainScreen, TheRestingLivingCharacterAllocatesNothingFrameAfterFrame) {
    GameSceneWorld w;
    w.ReturningPlayer();
    w.Start();
    w.tullo().ToChangeTullo();
    ASSERT_TRUE(w.StepUntil([&] { return w.RevealEnded(); })) << "the reveal did not end";
    // A few more frames for the last art to be rasterised at its drawn size, and until the art of
    // the hidden panels has been made ahead (asking for it is work, not an idle frame).
    w.Frames(60);
    engine::Renderer& renderer = w.world().Get<engine::Renderer>();
    ASSERT_TRUE(w.StepUntil([&] { return !renderer.MakingArtAhead(); })) << "hidden art was still being made";
    const auto drawnBefore = renderer.framesDrawn();

    std::size_t allocations = 0;
    {
        const engine::test::CountAllocations counting;
        w.Frames(120);
        allocations = counting.Count();
    }
    EXPECT_EQ(allocations, 0u) << "allocations in 120 frames of the resting character";
    EXPECT_GT(renderer.framesDrawn(), drawnBefore) << "the idle animation was drawn";
}

}  // namespace
}  // namespace game::test
