// The living character in the shipped scene: a poke plays one of five reactions, each with a
// voice clip from its own list, for two seconds of game time, with the wand disabled; then the
// character rests in "idle_2" again and the wand can be used once more.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "engine/anim/skeletal_animation.h"
#include "engine/audio/audio_source.h"
#include "src/assembly/builder.h"
#include "src/character/animated_tullo_manager.h"
#include "tests/src/app/game_scene_world.h"

namespace game::test {
namespace {

// Drives the scene through the world helper and checks what a player would see and hear. SetUp
// starts it as a returning player and switches to the living character, so each test begins with
// that character active and the wand usable. The helpers look components up afresh on each call,
// and the tests reach the manager through its static instance, which they read only after SetUp.
class LivingCharacter : public ::testing::Test {
protected:
    void SetUp() override {
        w.ReturningPlayer();
        w.Start();
        w.tullo().ToChangeTullo();
        // Both conditions must hold in the same step. A fatal failure here makes GoogleTest skip
        // the test body, so no test runs against a half-switched character.
        ASSERT_TRUE(w.StepUntil([&] { return w.tullo().animatedTullo->activeSelf() && w.tullo().animateBtn->interactable; }))
            << "the living character did not take over";
    }
    engine::SkeletalAnimation& Armature() {
        for (auto& c : w.tullo().animatedTullo->components())
            if (auto* a = dynamic_cast<engine::SkeletalAnimation*>(c.get())) return *a;
        throw std::runtime_error("the living character has no armature");
    }
    engine::AudioSource& Voice() { return *AnimatedTulloManager::instance->sceneObject().GetComponent<engine::AudioSource>(); }
    double Now() { return w.world().time().time(); }

    GameSceneWorld w;
};

TEST_F(LivingCharacter, APokePlaysAReactionWithItsOwnVoiceForTwoSecondsThenItRestsAgain) {
    AnimatedTulloManager& m = *AnimatedTulloManager::instance;
    // Animation names differ from the list names: "think" must speak a clip from toy. "idle_2" is
    // no key, so a poke that leaves the character resting fails the lookup.
    const std::map<std::string, const AnimatedTulloManager::Clips*> voices = {
        {"think", &m.toy}, {"jump", &m.dance}, {"hi", &m.greatjob}, {"tickle", &m.whyyy}, {"idle", &m.laugh}};
    EXPECT_EQ(Armature().CurrentAnimation(), "idle_2");

    std::set<std::string> seen;
    for (int poke = 0; poke < 4; ++poke) {
        w.Click(w.tullo().animateBtn->sceneObject());
        const double pokedAt = Now();
        const std::string reaction = Armature().CurrentAnimation();
        ASSERT_TRUE(voices.contains(reaction)) << "poke " << poke << " played \"" << reaction << "\"";
        seen.insert(reaction);
        const auto& clips = *voices.at(reaction);
        EXPECT_NE(std::find(clips.begin(), clips.end(), Voice().clip), clips.end()) << reaction << " spoke another reaction's clip";
        EXPECT_TRUE(Voice().isPlaying());
        EXPECT_FALSE(w.tullo().animateBtn->interactable) << "the wand waits for the reaction to end";

        ASSERT_TRUE(w.StepUntil([&] { return w.tullo().animateBtn->interactable; }));
        EXPECT_EQ(Armature().CurrentAnimation(), "idle_2");
        // 1.5 / 60 is 0.025, so 1.975 to 2.025 seconds pass, a margin of one and a half frames at
        // 60 per second.
        EXPECT_NEAR(Now() - pokedAt, 2.0, 1.5 / 60) << "the reaction lasts two seconds of game time";
    }
    // Repeats are allowed: think, think, jump, think leaves two names in the set and passes.
    EXPECT_GE(seen.size(), 2u) << "the reaction is drawn at random";
    EXPECT_EQ(w.GameErrors(), std::vector<std::string>{});
}

TEST_F(LivingCharacter, ComesInItsDefaultLookWithTheFirstHandsAndEyebrowsOnly) {
    AnimatedTulloManager& m = *AnimatedTulloManager::instance;
    const std::map<std::string, const AnimatedTulloManager::Pieces*> lists = {
        {"shirts", &m.shirts}, {"caps", &m.caps}, {"sunglass", &m.sunglass},
        {"necklace", &m.necklace}, {"hands", &m.hands}, {"eyebrows", &m.eyebrows}};
    for (const auto& [name, pieces] : lists)
        for (std::size_t i = 0; i < pieces->size(); ++i) {
            // So hands[0] must be active, while hands[1] and shirts[0] must not.
            const bool worn = i == 0 && (name == "hands" || name == "eyebrows");
            EXPECT_EQ((*pieces)[i]->activeSelf(), worn) << name << "[" << i << "]";
        }
}

}  // namespace
}  // namespace game::test
