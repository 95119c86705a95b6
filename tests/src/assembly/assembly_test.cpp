// Assembling the character in the shipped scene: a part dragged onto its own slot is placed
// and one dropped anywhere else goes home; the first-run hints show in order until the left leg
// is placed; each complete pair offers the next; the tenth part starts the reveal.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/sprite_renderer.h"
#include "src/assembly/tutorial_manager.h"
#include "tests/src/app/game_scene_world.h"

namespace game::test {
namespace {

constexpr std::size_t kParts = 10;

class Assembly : public ::testing::Test {
protected:
    // The offered entries of the parts panel.
    std::vector<std::size_t> Offered() {
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < kParts; ++i)
            if (w.tullo().scrollObj.at(i)->activeSelf()) shown.push_back(i);
        return shown;
    }
    bool Placed(std::size_t i) { return w.tullo().fixedObj.at(i); }
    void Place(std::size_t i) {
        w.Drag(w.Part(i), w.Slot(i));
        ASSERT_TRUE(Placed(i)) << "part " << i << " was not placed on its slot";
    }

    GameSceneWorld w;
};

TEST_F(Assembly, APartIsPlacedOnItsOwnSlotOnlyAndGoesHomeWhenDroppedElsewhere) {
    w.ReturningPlayer();
    w.Start();
    engine::SceneObject& leftLeg = w.Part(0);

    // Onto the right leg's slot, then released over the empty sky: nothing placed, back home.
    w.Drag(leftLeg, w.Slot(1));
    EXPECT_FALSE(Placed(0));
    EXPECT_FALSE(Placed(1));
    EXPECT_TRUE(leftLeg.activeSelf());
    EXPECT_EQ(leftLeg.localPosition, (engine::Vec3{0, 0, 0})) << "a part released anywhere is back home at once";
    EXPECT_FALSE(w.tullo().sp.at(0)->enabled);

    // Onto its own slot: placed, its picture on the outline shown at full colour, the part gone.
    Place(0);
    EXPECT_FALSE(leftLeg.activeSelf());
    const engine::SpriteRenderer& picture = *w.tullo().sp.at(0);
    EXPECT_TRUE(picture.enabled);
    EXPECT_EQ(picture.color, (engine::Color{1, 1, 1, 1}));
    EXPECT_FALSE(Placed(1));
    EXPECT_EQ(Offered(), (std::vector<std::size_t>{0, 1})) << "the pair is not complete yet";
}

TEST_F(Assembly, EachCompletePairOffersTheNextAndTheTenthPartStartsTheReveal) {
    w.ReturningPlayer();
    w.Start();
    for (std::size_t pair = 0; pair < 4; ++pair) {
        Place(2 * pair + 1);
        EXPECT_EQ(Offered(), (std::vector<std::size_t>{2 * pair, 2 * pair + 1})) << "half a pair placed";
        Place(2 * pair);
        EXPECT_EQ(Offered(), (std::vector<std::size_t>{2 * pair + 2, 2 * pair + 3}));
    }
    Tullo& t = w.tullo();
    Place(8);
    for (const auto& diamond : t.loaderDaimond) EXPECT_FALSE(diamond->sceneObject().activeSelf());
    Place(9);
    EXPECT_EQ(Offered(), std::vector<std::size_t>{}) << "the whole list hides";
    for (const auto& diamond : t.loaderDaimond) EXPECT_TRUE(diamond->sceneObject().activeSelf()) << "the diamonds cover the screen";

    // The cheer, then the living character takes over with the dress-up buttons.
    ASSERT_TRUE(w.StepUntil([&] { return t.LetsTullo->activeSelf(); }));
    EXPECT_FALSE(t.animatedTullo->activeSelf());
    ASSERT_TRUE(w.StepUntil([&] { return t.animatedTullo->activeSelf(); }));
    EXPECT_FALSE(t.normalTullo->activeSelf());
    EXPECT_FALSE(t.tulloScroll->activeSelf());
    for (auto* b : {&t.clothesBtn, &t.accessoriesBtn, &t.resetBtn, &t.bgBtn, &t.shareBtn, &t.wallPostBtn})
        EXPECT_TRUE((*b)->activeSelf()) << (*b)->Path();
    // The cheer goes, the character can be poked, and the diamonds leave.
    ASSERT_TRUE(w.StepUntil([&] { return !t.LetsTullo->activeSelf(); }));
    EXPECT_TRUE(t.animateBtn->interactable);
    EXPECT_TRUE(w.StepUntil([&] { return !t.loaderDaimond.front()->sceneObject().activeSelf(); }));
    EXPECT_EQ(w.GameErrors(), std::vector<std::string>{});
}

TEST_F(Assembly, OnAFirstStartTheHintsShowInOrderUntilTheLeftLegIsPlaced) {
    w.Start();  // a first start: no "tutorial" key
    Tullo& t = w.tullo();
    const auto& hints = TutorialManager::instance->tutorial;
    ASSERT_GE(hints.size(), 3u);
    auto shownCount = [&] {
        std::size_t n = 0;
        for (const auto& h : hints) n += h->activeSelf() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(w.prefs().GetInt("tutorial"), 1) << "written before any hint shows";
    for (auto* b : {&t.tulloBtn, &t.muteBtn, &t.coinsBtn, &t.infoBtn, &t.rateusBtn}) EXPECT_FALSE((*b)->activeSelf());

    // Each hint shows after the ones before it, never before.
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(w.StepUntil([&] { return hints[k]->activeSelf(); })) << "hint " << k;
        EXPECT_EQ(shownCount(), k + 1) << "only the hints up to " << k << " are shown";
    }

    // The right leg leaves the hints running; the left leg ends them and brings out the buttons.
    Place(1);
    EXPECT_TRUE(t.tutorialGO->activeSelf());
    Place(0);
    EXPECT_FALSE(t.tutorialGO->activeSelf());
    for (auto* b : {&t.tulloBtn, &t.muteBtn, &t.coinsBtn, &t.infoBtn, &t.rateusBtn}) EXPECT_TRUE((*b)->activeSelf()) << (*b)->Path();
    const std::size_t shownAtEnd = shownCount();
    w.Frames(3 * 60);  // longer than a hint's wait: the waiting ones never show
    EXPECT_EQ(shownCount(), shownAtEnd);
}

}  // namespace
}  // namespace game::test
