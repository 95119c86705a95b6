// The main screen in the shipped scene: what the first start stores, the sound button and the
// stored setting a later start restores, and the reset that rebuilds the scene and keeps the
// store.
#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/widgets/image.h"
#include "engine/widgets/label.h"
#include "tests/src/app/game_scene_world.h"

namespace game::test {
namespace {

constexpr float kMusicOn = 0.3f;

TEST(MainScreen, TheFirstStartStoresTheStartingCoinsAndTheSoundOnAndShowsTheCoins) {
    GameSceneWorld w;
    w.Start();
    EXPECT_EQ(w.prefs().GetInt("firstCoin"), 1);
    EXPECT_EQ(w.prefs().GetInt("COINS"), 300);
    EXPECT_EQ(w.prefs().GetInt("mute"), 1);
    EXPECT_EQ(w.tullo().coins_txt->text, "300");
}

TEST(MainScreen, ALaterStartRestoresTheStoredSoundSettingAndTheButtonTogglesIt) {
    struct Case {
        int stored;     // "mute" as a later start finds it
        float volume;   // the music's volume then
        bool showsOn;   // the button shows the "sound on" picture
    };
    for (const Case c : {Case{1, kMusicOn, true}, Case{0, 0, false}, Case{7, 0, false}}) {
        SCOPED_TRACE("mute=" + std::to_string(c.stored));
        GameSceneWorld w;
        w.ReturningPlayer();
        w.prefs().SetInt("mute", c.stored);
        w.prefs().SetInt("COINS", 120);
        w.Start();
        Tullo& t = w.tullo();
        EXPECT_EQ(t.coins_txt->text, "120") << "a later start keeps the balance";
        EXPECT_FLOAT_EQ(t.bg->volume, c.volume);
        EXPECT_EQ(t.mutebtn->sprite, c.showsOn ? t.unmute : t.mute);

        // Each press flips it, through the real button, and stores the new setting.
        const bool wasOn = c.stored == 1;
        w.Click(*t.muteBtn);
        EXPECT_EQ(w.prefs().GetInt("mute"), wasOn ? 0 : 1);
        EXPECT_FLOAT_EQ(t.bg->volume, wasOn ? 0 : kMusicOn);
        EXPECT_EQ(t.mutebtn->sprite, wasOn ? t.mute : t.unmute);
        w.Click(*t.muteBtn);
        EXPECT_EQ(w.prefs().GetInt("mute"), wasOn ? 1 : 0);
        EXPECT_FLOAT_EQ(t.bg->volume, wasOn ? kMusicOn : 0);
    }
}

TEST(MainScreen, TheResetCoversTheScreenThenRebuildsTheSceneKeepingTheStore) {
    GameSceneWorld w;
    w.ReturningPlayer();
    w.prefs().SetInt("COINS", 120);
    w.prefs().SetInt("CAP2", 1);
    w.Start();
    Tullo& old = w.tullo();
    const engine::Handle<Tullo> before(&old);
    old.ToChangeTullo();
    ASSERT_TRUE(w.StepUntil([&] { return old.resetBtn->activeSelf() && old.animateBtn->interactable; }));

    w.Click(*old.resetBtn);
    for (const auto& diamond : old.loaderDaimond) EXPECT_TRUE(diamond->sceneObject().activeSelf());
    ASSERT_TRUE(w.StepUntil([&] { return !before; })) << "the scene was not rebuilt";
    w.Frames(1);
    Tullo& now = w.tullo();
    EXPECT_NE(&now, &old);
    EXPECT_EQ(w.prefs().GetInt("COINS"), 120);
    EXPECT_EQ(w.prefs().GetInt("CAP2"), 1);
    EXPECT_EQ(now.coins_txt->text, "120");
    EXPECT_TRUE(now.normalTullo->activeSelf()) << "a new Tullo to assemble";
    EXPECT_FALSE(now.animatedTullo->activeSelf());
    for (bool placed : now.fixedObj) EXPECT_FALSE(placed);
    EXPECT_EQ(w.GameErrors(), std::vector<std::string>{});
}

}  // namespace
}  // namespace game::test
