// Assembling the character by dragging its parts onto the outline, the reveal of the living
// character after the tenth part, and the reset that loads the scene again.
#include <string>

#include "tests/e2e/game/game_run.h"
#include "tests/e2e/game/living_pose.h"

namespace game::e2e {
namespace {

const char* const kTags[] = {"leftleg", "rightleg", "rainbow", "clay", "vindle", "hands", "lefteye", "righteye", "lips", "eyebrows"};
const char* const kHintEnders[] = {"tulloBtn", "muteBtn", "coinsBtn", "infoBtn", "rateusBtn"};
// Shown when the living character takes over (tulloBtn and tulloScroll are hidden then).
const char* const kDressUpButtons[] = {"wallPostBtn", "postImageBtn", "clothesBtn", "accessoriesBtn", "resetBtn",
                                       "bgBtn", "muteBtn", "coinsBtn", "shareBtn"};
const char* const kOutfitLists[] = {"shirts", "caps", "sunglass", "necklace", "hands", "eyebrows"};

// The selector of entry i of a list field of the controller.
std::string Ref(const char* field, std::size_t i) { return std::string("@Tullo.") + field + "[" + std::to_string(i) + "]"; }
std::string Part(std::size_t i) { return Ref("scrollElements", i); }
std::string Slot(std::size_t i) { return std::string("Builder#") + kTags[i]; }
std::string Shown(const std::string& selector, bool shown) { return "expect active " + selector + (shown ? " true" : " false"); }

const Json kWhite = Json::array({1.0, 1.0, 1.0, 1.0});
const Json kClear = Json::array({0.0, 0.0, 0.0, 0.0});

std::size_t DiamondCount() { return SceneFieldOf("/Main", "Tullo", "loaderDaimond").size(); }

double Alpha(const Json& printed) { return FieldOf(printed, "Image", "color").at(3).get<double>(); }

TEST_F(GameRun, PartsArePlacedOnlyOnTheirOwnSlotAndTheLeftLegEndsTheHints) {
    Timeline s;
    // The left leg dragged for ten frames onto the right leg's slot: a log pair per frame of
    // dragging, and nothing placed.
    s.At(9);
    const std::size_t beforeDrag = s.Print("@Tullo.tutorialGO");
    s.Drag(Part(0), Slot(1), 10).Check(Shown(Part(0), true));
    const std::size_t wrongDrop = s.Print(Part(0));
    const std::size_t leftPicture = s.Print(Ref("sp", 0));
    const std::size_t beforeAny = s.Print("/Main");

    // The right leg first: placed, but the hints keep running and the buttons stay hidden.
    s.Drop(Part(1), Slot(1)).Check(Shown(Part(1), false)).Check(Shown("@Tullo.tutorialGO", true));
    for (const char* b : kHintEnders) s.Check(Shown(std::string("@Tullo.") + b, false));
    for (std::size_t i = 0; i < 10; ++i) s.Check(Shown(Ref("scrollObj", i), i < 2));
    const std::size_t rightPart = s.Print(Part(1));
    const std::size_t rightPicture = s.Print(Ref("sp", 1));
    s.At(79).Check("expect children @Tullo.tutorialGO 2");

    // The left leg, with three hints shown: the hints end and the main buttons come out; the
    // pair is complete, so the list offers the next pair.
    s.At(93).Drop(Part(0), Slot(0)).Check(Shown("@Tullo.tutorialGO", false));
    for (const char* b : kHintEnders) s.Check(Shown(std::string("@Tullo.") + b, true));
    for (std::size_t i = 0; i < 10; ++i) s.Check(Shown(Ref("scrollObj", i), i == 2 || i == 3));
    const std::size_t afterLegs = s.Print("/Main");
    // The routines that were waiting never show their hints.
    s.At(200).Check("expect children @Tullo.tutorialGO 3").Check(Shown("@TutorialManager.tutorial[3]", false));

    const GameOutput run = Play(s.Text(), 1);
    EXPECT_SCRIPT_HELD(run);
    ASSERT_EQ(run.prints.size(), 7u) << run.Text();
    EXPECT_EQ(run.LinesBetween("Name = leftleg", beforeDrag, wrongDrop), 10u);
    EXPECT_EQ(run.LinesBetween("3 SECOND DONE", beforeDrag, wrongDrop), 10u);
    EXPECT_EQ(run.prints[wrongDrop].at("position"), Json::array({0.0, 0.0, 0.0})) << "back home after a drop on another slot";
    EXPECT_EQ(FieldOf(run.prints[wrongDrop], "SpriteRenderer", "color"), kWhite);
    EXPECT_FALSE(ComponentOf(run.prints[leftPicture], "SpriteRenderer").at("enabled").get<bool>());
    EXPECT_EQ(FieldOf(run.prints[beforeAny], "Tullo", "fixedObj"), Json(std::vector<bool>(10, false)));

    EXPECT_EQ(FieldOf(run.prints[rightPart], "SpriteRenderer", "color"), kClear) << "the placed part is made transparent";
    EXPECT_TRUE(ComponentOf(run.prints[rightPicture], "SpriteRenderer").at("enabled").get<bool>());
    EXPECT_EQ(FieldOf(run.prints[rightPicture], "SpriteRenderer", "color"), kWhite);
    std::vector<bool> legs(10, false);
    legs[0] = legs[1] = true;
    EXPECT_EQ(FieldOf(run.prints[afterLegs], "Tullo", "fixedObj"), Json(legs));
}

TEST_F(GameRun, TheTenthPartStartsTheRevealAndTheResetReloadsTheSceneKeepingTheStore) {
    // A later start with a balance and a bought cap, so the reload can show they survive.
    Preset({{"firstCoin", 1}, {"tutorial", 1}, {"mute", 1}, {"rateus", 1}, {"COINS", 120}, {"CAP2", 1}, {"CAPBUY2", 1}});
    const std::size_t diamonds = DiamondCount();
    const LivingPose pose;
    auto eachDiamond = [&](Timeline& s, bool shown) {
        for (std::size_t d = 0; d < diamonds; ++d) s.Check(Shown(Ref("loaderDaimond", d), shown));
    };
    auto printDiamonds = [&](Timeline& s) {
        std::size_t first = 0;
        for (std::size_t d = 0; d < diamonds; ++d) {
            const std::size_t i = s.Print(Ref("loaderDaimond", d));
            if (d == 0) first = i;
        }
        return first;
    };
    auto printPictures = [&](Timeline& s) {
        std::size_t first = 0;
        for (std::size_t i = 0; i < 10; ++i) {
            const std::size_t p = s.Print(Ref("sp", i));
            if (i == 0) first = p;
        }
        return first;
    };

    Timeline s;
    s.At(1);
    for (std::size_t i = 0; i < 10; ++i) s.Drop(Part(i), Slot(i));
    // The last slot saw its part in the drag's second frame: the reveal is timed from there.
    const long c = s.Now() - 1;
    eachDiamond(s, true);
    for (std::size_t i = 0; i < 10; ++i) s.Check(Shown(Ref("scrollObj", i), false));
    s.At(c + 59).Check(Shown("@Tullo.LetsTullo", false));
    const std::size_t beforeCheer = s.Print("@Tullo.audio");
    s.At(c + 60).Check(Shown("@Tullo.LetsTullo", true));
    const std::size_t afterCheer = s.Print("@Tullo.audio");

    s.At(c + 149).Check(Shown("@Tullo.animatedTullo", false)).Check(Shown("@Tullo.normalTullo", true));
    s.Check(Shown("@Tullo.tulloBtn", true)).Check(Shown("@Tullo.tulloScroll", true)).Check(Shown("@Tullo.clothesBtn", false));
    s.At(c + 150).Check(Shown("@Tullo.animatedTullo", true)).Check(Shown("@Tullo.normalTullo", false));
    s.Check(Shown("@Tullo.tulloBtn", false)).Check(Shown("@Tullo.tulloScroll", false));
    for (const char* b : kDressUpButtons) s.Check(Shown(std::string("@Tullo.") + b, true));
    // The living character comes in its default look: the first hands and eyebrows only.
    for (const char* list : kOutfitLists)
        for (int i = 0; i < 5; ++i) {
            const bool worn = i == 0 && (std::string(list) == "hands" || std::string(list) == "eyebrows");
            s.Check(Shown("@AnimatedTulloManager." + std::string(list) + "[" + std::to_string(i) + "]", worn));
        }

    s.At(c + 179).Check(Shown("@Tullo.LetsTullo", true)).Check("expect interactable @Tullo.animateBtn false");
    const std::size_t beforeBack = printDiamonds(s);
    s.At(c + 180).Check(Shown("@Tullo.LetsTullo", false)).Check("expect interactable @Tullo.animateBtn true");
    const std::size_t afterBack = s.Print("@Tullo.LetsTullo");
    s.At(c + 195);
    const std::size_t resting = pose.Print(s);
    s.At(c + 210);
    const std::size_t leaving = printDiamonds(s);
    s.At(c + 299);
    eachDiamond(s, true);
    s.At(c + 300);
    eachDiamond(s, false);

    // The reset, from the reset button of the dress-up screen.
    s.At(c + 310).Click("@Tullo.resetBtn");
    const long r = s.Now();
    eachDiamond(s, true);
    s.At(r + 59);
    const std::size_t placedLook = printPictures(s);
    s.At(r + 60);
    const std::size_t greyLook = printPictures(s);
    s.At(r + 119);
    const std::size_t beforeHere = s.Print("@Tullo.LetsTullo");
    s.At(r + 120);
    const std::size_t afterHere = s.Print("@Tullo.LetsTullo");
    s.At(r + 150);
    const std::size_t resetLeaving = printDiamonds(s);
    s.At(r + 179).Check(Shown("@Tullo.animatedTullo", true)).Check(Shown(Part(0), false));
    // The scene is loaded again at the end of frame r + 180 and starts up in the next frame.
    s.At(r + 180).Check(Shown("@Tullo.animatedTullo", false)).Check(Shown("@Tullo.normalTullo", true)).Check(Shown(Part(0), true));
    const std::size_t reloaded = s.Print("/Main");
    s.At(r + 181).Check("expect text @Tullo.coins_txt 120").Check("expect pref COINS 120");
    s.Check("expect pref CAP2 1").Check("expect pref CAPBUY2 1").Check(Shown("@Tullo.tulloBtn", true)).Check(Shown("@Tullo.bgBtn", false));
    eachDiamond(s, false);
    // The reloaded scene's components are the shared instances now: its slots place parts and
    // the jump to the living character runs on its own slot and character.
    s.Drop(Part(0), Slot(0)).Check(Shown(Part(0), false));
    s.Call("Tullo.ToChangeTullo");
    s.At(s.Now() + 29).Check(Shown("@Tullo.animatedTullo", true)).Check(Shown("@AnimatedTulloManager.hands[0]", true));

    const GameOutput run = Play(s.Text(), 1);
    EXPECT_SCRIPT_HELD(run);
    ASSERT_GT(run.prints.size(), reloaded) << run.Text();

    // The cheer plays once, as a one-shot on the effects source, when the banner shows.
    auto effects = [&](std::size_t print) { return ComponentOf(run.prints[print], "AudioSource").at("state"); };
    EXPECT_EQ(effects(beforeCheer).at("oneShots"), 0);
    EXPECT_EQ(effects(afterCheer).at("oneShots"), 1);
    EXPECT_EQ(effects(afterCheer).at("lastOneShot"), "audio/cheer.ogg");
    EXPECT_EQ(effects(afterCheer).at("plays"), 0) << "a one-shot does not replace what the source plays";

    // "here" once per diamond when their "back" is set, at 3 s of the reveal and 2 s of the reset.
    EXPECT_EQ(run.LinesBefore("here", beforeBack), 0u);
    EXPECT_EQ(run.LinesBetween("here", beforeBack, afterBack), diamonds);
    EXPECT_EQ(run.LinesBetween("here", afterBack, beforeHere), 0u);
    EXPECT_EQ(run.LinesBetween("here", beforeHere, afterHere), diamonds);
    EXPECT_EQ(run.LinesAfter("here", afterHere), 0u);
    // "back" switches the diamonds to their leaving animation, which fades them out.
    for (std::size_t d = 0; d < diamonds; ++d) {
        EXPECT_DOUBLE_EQ(Alpha(run.prints[beforeBack + d]), 1.0) << "diamond " << d;
        EXPECT_LT(Alpha(run.prints[leaving + d]), 0.9) << "diamond " << d << " after the reveal's back";
        EXPECT_LT(Alpha(run.prints[resetLeaving + d]), 0.9) << "diamond " << d << " after the reset's back";
    }

    const Match idle = pose.Read(run, resting, 45 / 60.0);
    EXPECT_EQ(idle.animation, "idle_2") << "error " << idle.error;
    EXPECT_LT(idle.error, 0.5);

    const Json grey = Json::array({0.5, 0.5, 0.5, 0.2});
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(FieldOf(run.prints[placedLook + i], "SpriteRenderer", "color"), kWhite) << "part " << i << " before 1 s";
        const Json& color = FieldOf(run.prints[greyLook + i], "SpriteRenderer", "color");
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(color.at(k).get<float>(), grey.at(k).get<float>()) << "part " << i << " at 1 s";
    }
    EXPECT_EQ(FieldOf(run.prints[reloaded], "Tullo", "fixedObj"), Json(std::vector<bool>(10, false)));
}

}  // namespace
}  // namespace game::e2e
