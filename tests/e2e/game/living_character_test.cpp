// The living character: the jump to it in the middle of the assembly, and the reactions that the
// animate button plays (an animation with a voice clip of the same row, two seconds each).
#include <algorithm>
#include <set>
#include <string>

#include "tests/e2e/game/game_run.h"
#include "tests/e2e/game/living_pose.h"

namespace game::e2e {
namespace {

struct Reaction {
    const char* animation;
    const char* clips;  // the AnimatedTulloManager list the voice clip comes from
};
// By the draw 0 to 4.
const Reaction kReactions[] = {{"think", "toy"}, {"jump", "dance"}, {"hi", "greatjob"}, {"tickle", "whyyy"}, {"idle", "laugh"}};
// A seed whose five reactions in this run are the five different rows.
constexpr std::uint64_t kEveryRowSeed = 6;
constexpr int kPresses = 5;

std::string Shown(const std::string& selector, bool shown) { return "expect active " + selector + (shown ? " true" : " false"); }

TEST_F(GameRun, ToChangeTulloMidAssemblyThenEveryReactionPlaysItsRowForTwoSeconds) {
    Preset({{"firstCoin", 1}, {"tutorial", 1}, {"mute", 1}, {"rateus", 1}, {"COINS", 300}});
    const LivingPose pose;
    const std::string manager = PathWithComponent("AnimatedTulloManager");
    const std::size_t diamonds = SceneFieldOf("/Main", "Tullo", "loaderDaimond").size();

    Timeline s;
    s.At(1).Drop("@Tullo.scrollElements[0]", "Builder#leftleg").Drop("@Tullo.scrollElements[1]", "Builder#rightleg");
    // The jump to the living character, with eight parts still missing: timed from the call.
    s.At(10).Call("Tullo.ToChangeTullo");
    const long t = 10;
    s.At(t + 29).Check(Shown("@Tullo.animatedTullo", false)).Check(Shown("@Tullo.clothesBtn", false));
    s.At(t + 30).Check(Shown("@Tullo.animatedTullo", true)).Check(Shown("@Tullo.normalTullo", false));
    s.Check(Shown("@Tullo.clothesBtn", true)).Check(Shown("@Tullo.tulloScroll", false));
    s.At(t + 59).Check("expect interactable @Tullo.animateBtn false");
    const std::size_t beforeLoader = s.Print("@Tullo.LetsTullo");
    s.At(t + 60).Check("expect interactable @Tullo.animateBtn true");
    const std::size_t afterLoader = s.Print("@Tullo.LetsTullo");
    // Neither the completion step nor the banner's step runs on this path.
    for (long f : {t + 61, t + 180}) {
        s.At(f).Check(Shown("@Tullo.LetsTullo", false));
        for (std::size_t d = 0; d < diamonds; ++d) s.Check(Shown("@Tullo.loaderDaimond[" + std::to_string(d) + "]", false));
    }

    // The sound button silences the music only: the voice and the effects keep their volume.
    s.Call("Tullo.Mute").Check("expect pref mute 0");
    const std::size_t effects = s.Print("@Tullo.audio");

    struct Press {
        std::size_t voice, playing, resting;
    };
    std::vector<Press> presses;
    for (int k = 0; k < kPresses; ++k) {
        s.At(s.Now() + 5).Click("@Tullo.animateBtn").Check("expect interactable @Tullo.animateBtn false");
        const long p = s.Now();  // the release frame, in which the button's action runs
        Press press{};
        s.At(p + 45);
        press.voice = s.Print(manager);
        press.playing = pose.Print(s);
        s.At(p + 119).Check("expect interactable @Tullo.animateBtn false");
        s.At(p + 120).Check("expect interactable @Tullo.animateBtn true");
        s.At(p + 165);
        press.resting = pose.Print(s);
        presses.push_back(press);
    }

    const GameOutput run = Play(s.Text(), kEveryRowSeed);
    EXPECT_SCRIPT_HELD(run);
    ASSERT_GT(run.prints.size(), presses.back().resting) << run.Text();
    EXPECT_EQ(run.LinesBetween("here", beforeLoader, afterLoader), diamonds);
    EXPECT_EQ(run.LinesBefore("here", beforeLoader), 0u);
    EXPECT_FLOAT_EQ(FieldOf(run.prints[effects], "AudioSource", "volume").get<float>(), 1.0f);

    std::set<std::string> rowsSeen;
    for (std::size_t k = 0; k < presses.size(); ++k) {
        const Json& printed = run.prints[presses[k].voice];
        const Json& clip = FieldOf(printed, "AudioSource", "clip");
        EXPECT_FLOAT_EQ(FieldOf(printed, "AudioSource", "volume").get<float>(), 1.0f) << "press " << k;
        const Reaction* row = nullptr;
        for (const Reaction& r : kReactions) {
            const Json& list = FieldOf(printed, "AnimatedTulloManager", r.clips);
            if (std::find(list.begin(), list.end(), clip) != list.end()) row = &r;
        }
        ASSERT_NE(row, nullptr) << "press " << k << ": the voice clip " << clip << " is in none of the five lists";
        rowsSeen.insert(row->clips);
        const Match playing = pose.Read(run, presses[k].playing, 45 / 60.0);
        EXPECT_EQ(playing.animation, row->animation) << "press " << k << " played a clip from " << row->clips;
        EXPECT_LT(playing.error, 0.5) << "press " << k;
        EXPECT_GT(playing.runnerUp, 2.0) << "press " << k << ": the pose does not tell the animations apart";
        const Match resting = pose.Read(run, presses[k].resting, 45 / 60.0);
        EXPECT_EQ(resting.animation, "idle_2") << "press " << k << ", 2 s on";
        EXPECT_LT(resting.error, 0.5) << "press " << k;
    }
    EXPECT_EQ(rowsSeen.size(), std::size(kReactions)) << "seed " << kEveryRowSeed << " no longer draws every row in "
                                                       << kPresses << " presses; pick a seed that does";
}

}  // namespace
}  // namespace game::e2e
