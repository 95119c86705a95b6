// The main screen's start-up as the user meets it: the first start (defaults, coin label and the
// looping hints), a later start (the main buttons at once, the sound setting restored), the
// rating prompt's draw, and the sound button.
#include <string>
#include <vector>

#include "tests/e2e/game/game_run.h"

namespace game::e2e {
namespace {

// Seeds whose start-up draw for the rating prompt gives 2 (the prompt shows) and another value
// (the first-start test checks that one).
constexpr std::uint64_t kPromptSeed = 3;
constexpr std::uint64_t kNoPromptSeed = 1;

const char* const kMainButtons[] = {"tulloBtn", "coinsBtn", "muteBtn", "infoBtn", "rateusBtn"};

std::string Hint(int i) { return "@TutorialManager.tutorial[" + std::to_string(i) + "]"; }

TEST_F(GameRun, FirstStartWritesTheDefaultsAndLoopsTheHintsFromOnePointOneSeconds) {
    Timeline s;
    s.At(1)
        .Check("expect text @Tullo.coins_txt 300")
        .Check("expect pref COINS 300")
        .Check("expect pref mute 1")
        .Check("expect pref firstCoin 1")
        .Check("expect pref tutorial 1")
        .Check("expect active @Tullo.tutorialGO true")
        .Check("expect children @Tullo.tutorialGO 0")
        .Check("expect active @Tullo.rateUS false");
    for (const char* b : kMainButtons) s.Check(std::string("expect active @Tullo.") + b + " false");
    const std::size_t music = s.Print("@Tullo.bg");
    const std::size_t soundButton = s.Print("@Tullo.mutebtn");
    // The first hint routine starts at 0.1 s and waits 1 s: frame 66 (1.083 s) shows nothing,
    // frame 67 (1.100 s) the first hint; then one more every 0.2 s (12 frames), piling up.
    s.At(33).Check("expect children @Tullo.tutorialGO 0");
    for (int k = 0; k < 5; ++k) {
        s.At(66 + 12 * k).Check("expect children @Tullo.tutorialGO " + std::to_string(k));
        s.At(67 + 12 * k).Check("expect children @Tullo.tutorialGO " + std::to_string(k + 1)).Check("expect active " + Hint(k) + " true");
    }
    // The loop wraps with the sixth step: every hint is hidden and the first one shown again.
    for (long wrap : {127, 187}) {
        s.At(wrap - 1).Check("expect children @Tullo.tutorialGO 5");
        s.At(wrap).Check("expect children @Tullo.tutorialGO 1").Check("expect active " + Hint(0) + " true");
    }
    s.At(199).Check("expect children @Tullo.tutorialGO 2").Check("expect active " + Hint(1) + " true");

    const GameOutput run = Play(s.Text(), kNoPromptSeed);
    EXPECT_SCRIPT_HELD(run);
    ASSERT_EQ(run.prints.size(), 2u) << run.Text();
    // The first start leaves the music volume and the sound button's picture as the scene has them.
    EXPECT_FLOAT_EQ(FieldOf(run.prints[music], "AudioSource", "volume").get<float>(),
                    SceneFieldOf(run.prints[music].at("path"), "AudioSource", "volume").get<float>());
    EXPECT_EQ(FieldOf(run.prints[soundButton], "Image", "sprite"), SceneFieldOf(run.prints[soundButton].at("path"), "Image", "sprite"));
}

TEST_F(GameRun, SoundButtonTogglesTheMusicAndALaterStartRestoresItWithTheMainButtonsShown) {
    // First start: "mute" 1 (sound on); the toggle goes 1 -> 0 -> 1 -> 0.
    Timeline first;
    first.At(1);
    struct Toggle {
        std::size_t music, button;
    };
    std::vector<Toggle> toggles;
    for (int i = 0; i < 3; ++i) {
        first.Call("Tullo.Mute").Check(std::string("expect pref mute ") + (i % 2 == 0 ? "0" : "1"));
        const std::size_t music = first.Print("@Tullo.bg");
        toggles.push_back({music, first.Print("@Tullo.mutebtn")});
    }
    first.Print("/Main");
    const GameOutput one = Play(first.Text(), kNoPromptSeed);
    EXPECT_SCRIPT_HELD(one);
    ASSERT_EQ(one.prints.size(), 7u) << one.Text();
    const Json& tullo = one.prints[6];
    const Json silent = FieldOf(tullo, "Tullo", "mute"), playing = FieldOf(tullo, "Tullo", "unmute");
    ASSERT_NE(silent, playing);
    for (int i = 0; i < 3; ++i) {
        const bool on = i % 2 == 1;
        EXPECT_NEAR(FieldOf(one.prints[toggles[i].music], "AudioSource", "volume").get<double>(), on ? 0.3 : 0.0, 1e-6) << "toggle " << i;
        EXPECT_EQ(FieldOf(one.prints[toggles[i].button], "Image", "sprite"), on ? playing : silent) << "toggle " << i;
    }

    // A balance changed between the runs shows that the later start writes no defaults over it.
    Preset({{"COINS", 120}});
    Timeline later;
    later.At(1);
    for (const char* b : kMainButtons) later.Check(std::string("expect active @Tullo.") + b + " true");
    later.Check("expect active @Tullo.bgBtn false")
        .Check("expect active @Tullo.tutorialGO false")
        .Check("expect text @Tullo.coins_txt 120")
        .Check("expect pref COINS 120")
        .Check("expect pref mute 0");
    const std::size_t music = later.Print("@Tullo.bg");
    const std::size_t button = later.Print("@Tullo.mutebtn");
    // No hint ever: the loop never starts on a later start.
    later.At(200).Check("expect children @Tullo.tutorialGO 0");
    later.Click("@Tullo.muteBtn").Check("expect pref mute 1");
    const std::size_t musicOn = later.Print("@Tullo.bg");
    const std::size_t buttonOn = later.Print("@Tullo.mutebtn");
    const GameOutput two = Play(later.Text(), kNoPromptSeed);
    EXPECT_SCRIPT_HELD(two);
    ASSERT_EQ(two.prints.size(), 4u) << two.Text();
    EXPECT_EQ(FieldOf(two.prints[music], "AudioSource", "volume").get<double>(), 0.0);
    EXPECT_EQ(FieldOf(two.prints[button], "Image", "sprite"), silent);
    EXPECT_NEAR(FieldOf(two.prints[musicOn], "AudioSource", "volume").get<double>(), 0.3, 1e-6);
    EXPECT_EQ(FieldOf(two.prints[buttonOn], "Image", "sprite"), playing);
}

TEST_F(GameRun, AStartWithAnUnknownSoundSettingIsSilentAndTheButtonTurnsItOn) {
    Preset({{"firstCoin", 1}, {"tutorial", 1}, {"COINS", 300}, {"mute", 7}});
    Timeline s;
    s.At(1);
    const std::size_t before = s.Print("@Tullo.bg");
    s.Click("@Tullo.muteBtn").Check("expect pref mute 1");
    const std::size_t after = s.Print("@Tullo.bg");
    const GameOutput run = Play(s.Text(), kNoPromptSeed);
    EXPECT_SCRIPT_HELD(run);
    ASSERT_EQ(run.prints.size(), 2u) << run.Text();
    EXPECT_EQ(FieldOf(run.prints[before], "AudioSource", "volume").get<double>(), 0.0);
    EXPECT_NEAR(FieldOf(run.prints[after], "AudioSource", "volume").get<double>(), 0.3, 1e-6);
}

TEST_F(GameRun, RatingPromptIsDrawnAtEveryStartUntilTheUserRates) {
    struct Start {
        const char* what;
        std::uint64_t seed;
        bool freshStore;
        bool shown;
        bool rate;  // press the prompt's rate button on this start
    };
    const Start starts[] = {
        {"first start, the draw 2", kPromptSeed, true, true, false},
        {"later start, not rated, the draw 2", kPromptSeed, false, true, true},
        {"later start after rating, the seed that drew 2", kPromptSeed, false, false, false},
    };
    for (const Start& start : starts) {
        if (start.freshStore) ForgetStore();
        Timeline s;
        s.At(1).Check(std::string("expect active @Tullo.rateUS ") + (start.shown ? "true" : "false"));
        const std::size_t tullo = s.Print("/Main");
        if (start.rate) s.Click("@Tullo.rateUS/RateNow").Check("expect pref rateus 1");
        const GameOutput run = Play(s.Text(), start.seed);
        EXPECT_SCRIPT_HELD(run) << start.what;
        ASSERT_EQ(run.prints.size(), 1u) << run.Text();
        if (start.rate) {
            // Headless, opening the store page is a log line with its address.
            const std::string url = FieldOf(run.prints[tullo], "Tullo", "storePageUrl");
            EXPECT_EQ(run.LinesAfter("open " + url, 0), 1u) << run.Text();
        }
    }
}

}  // namespace
}  // namespace game::e2e
