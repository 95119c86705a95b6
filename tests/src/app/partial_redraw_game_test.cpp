// The shipped scene in the states a player sits in while one small thing moves (the first
// start's hint hand, the living character resting, a panel opening): the frames are drawn again
// only where they changed, and each such frame equals, pixel for pixel, the same frame drawn in
// full.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/render/renderer.h"
#include "tests/src/app/game_scene_world.h"
#include "tests/harness/picture_diff.h"

namespace game::test {
namespace {

struct Checked {
    int frames = 0, differing = 0, mostPixels = 0;
};

// Checks every frame drawn in part over `frames` frames, on real time between frames so that
// art the workers make lands while the scene moves.
Checked CheckFrames(GameSceneWorld& w, int frames, const std::function<void(int)>& each = {}) {
    engine::Renderer& r = w.world().Get<engine::Renderer>();
    Checked c;
    r.CheckPartialFrames([&](const engine::Picture& inPart, const engine::Picture& inFull) {
        ++c.frames;
        const int differ = engine::test::CountDifferentPixels(inPart, inFull);
        if (differ) ++c.differing;
        c.mostPixels = std::max(c.mostPixels, differ);
    });
    for (int f = 0; f < frames; ++f) {
        if (each) each(f);
        w.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    r.CheckPartialFrames({});
    return c;
}

void ExpectAllEqual(const Checked& c, const char* state) {
    EXPECT_GT(c.frames, 20) << state << ": too few frames drawn in part";
    EXPECT_EQ(c.differing, 0) << state << ": " << c.differing << " of " << c.frames
                              << " partly drawn frames differ from a full redraw (up to " << c.mostPixels << " pixels)";
}

TEST(PartialRedrawInTheGame, TheHintHandOnAFirstStart) {
    GameSceneWorld w;
    w.Start();  // a first start: the hints show
    w.Frames(90);
    ExpectAllEqual(CheckFrames(w, 150), "the hint hand");
}

TEST(PartialRedrawInTheGame, TheLivingCharacterRestingAndAPanelOpening) {
    GameSceneWorld w;
    w.ReturningPlayer();
    w.Start();
    // The reveal itself, checked as it plays.
    w.tullo().ToChangeTullo();
    CheckFrames(w, 1);
    ASSERT_TRUE(w.StepUntil([&] { return w.RevealEnded(); })) << "the reveal did not end";
    ExpectAllEqual(CheckFrames(w, 150), "the living character");
    w.Click(*w.tullo().clothesBtn);
    const Checked opening = CheckFrames(w, 90);
    EXPECT_EQ(opening.differing, 0) << "the clothes panel opening: " << opening.differing << " of " << opening.frames
                                    << " partly drawn frames differ (up to " << opening.mostPixels << " pixels)";
}

}  // namespace
}  // namespace game::test
