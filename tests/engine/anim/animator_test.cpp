/*
 * Runs an Animator in a small test world and checks which clip it picks and what pose that gives
 * its object. The Diamond fixture loads a scene, attaches clips parsed from text, and keeps
 * pointers to the object and its animator. Tests then advance time with Frames, flip booleans with
 * SetBool, and compare the object's scale, rotation or tint with values worked out from the keys.
 * Two tests do without the fixture: one has no animation data at all, the other feeds bad state
 * tables to the scene loader.
 */
#include "engine/anim/animator.h"
#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "engine/core/schema.h"

#include <gtest/gtest.h>

#include "tests/harness/test_world.h"

namespace engine {
namespace {

// A loader diamond: it spins and grows in ("enter"), and while "back" is true it spins and
// shrinks out ("leave"). Frames are 0.1 s apart.
const char* kDiamondClips = R"({ "animations": {
    "enter": { "bones": { ".": { "scale": [[0, 0, 0], [0.5, 1, 1]], "rotation": [[0, -180], [0.5, 0]] } } },
    "leave": { "bones": { ".": { "scale": [[0, 1, 1], [0.5, 0, 0]], "rotation": [[0, 0], [0.5, 180]] } } } } })";

// Something with a tint, as pictures have: the alpha track fades its "color".
struct Tint : Component {
    // The scene text in Diamond refers to the component by this name in its "type" entry.
    static constexpr const char* kTypeName = "Tint";
    // The rest alpha is deliberately not 1: a track that overwrote it instead of multiplying it
    // would then give a different result.
    Color color{1, 1, 1, 0.8f};
    static void Describe(Schema<Tint>& s) { s.Field("color", &Tint::color); }
};

// The object rests at rotation 45 and scale 2, so offsets added to the rest pose and factors
// applied to it show up in the numbers. In the clips, the bone name "." stands for the animator's
// own object. The two pointers refer to objects of the world in tw, so they are valid only as long
// as that scene is loaded.
struct Diamond {
    explicit Diamond(const std::string& fields = R"({ "defaultClip": "enter", "states": [ { "when": "back", "clip": "leave" } ] })",
                     const char* clips = kDiamondClips)
        : tw(
              [](TypeRegistry& t) {
                  t.Register<Animator>();
                  t.Register<Tint>();
              },
              0.1) {
        tw.Load(R"({ "name": "d", "objects": [ { "name": "Loader", "children": [
            { "name": "Diamond", "rotation": 45, "scale": [2, 2],
              "components": [ { "type": "Animator", "fields": )" + fields + R"( }, { "type": "Tint" } ] } ] } ] })");
        object = &tw.Find("/Loader/Diamond");
        animator = object->GetComponent<Animator>();
        // The clips are attached after the load but before the first frame, which is when the
        // default clip starts.
        animator->animationFile = std::make_shared<AnimationSet>(ParseAnimationSet(Json::parse(clips), "diamond.json"));
    }
    test::TestWorld tw;
    SceneObject* object;
    Animator* animator;
};

TEST(Animator, PlaysTheDefaultClipFromItsFirstFrame) {
    Diamond d;
    // The first frame shows the clip at time 0 and does not advance it; n more frames then mean n
    // * 0.1 s of playing time. The clip scales x and y only, so z stays 1.
    d.tw.Frames(1);
    EXPECT_EQ(d.animator->CurrentClip(), "enter");
    EXPECT_EQ(d.object->localScale, (Vec3{0, 0, 1}));
    EXPECT_FLOAT_EQ(d.object->localRotation, 45 - 180);
    // 0.3 s into a 0.5 s clip is a fraction of 0.6: the scale is 2 * 0.6, and the rotation offset
    // has gone from -180 to -72.
    d.tw.Frames(3);
    EXPECT_NEAR(d.object->localScale.x, 2 * 0.6, 1e-5);
    EXPECT_FLOAT_EQ(d.object->localRotation, 45 - 72);
    d.tw.Frames(5);
    EXPECT_EQ(d.object->localScale, (Vec3{2, 2, 1})) << "played once, it holds its last frame: the rest pose";
    EXPECT_FALSE(d.animator->isPlaying());
}

TEST(Animator, SettingTheBooleanSwitchesTheAnimationAtOnce) {
    Diamond d;
    // One frame at time 0 and five steps of 0.1 s bring "enter" exactly to its end.
    d.tw.Frames(6);
    d.animator->SetBool("back", true);
    EXPECT_TRUE(d.animator->GetBool("back"));
    // No frame runs between SetBool and these checks: the switch and the first pose of "leave"
    // happen inside the call. That pose equals the rest pose, so the scale is still 2.
    EXPECT_EQ(d.animator->CurrentClip(), "leave");
    EXPECT_EQ(d.object->localScale, (Vec3{2, 2, 1}));
    d.tw.Frames(2);
    EXPECT_NEAR(d.object->localScale.x, 2 * 0.6, 1e-5);
    d.animator->SetBool("back", true);  // no change of state: the clip goes on
    // Together with the two frames before, this makes 0.5 s, the end of "leave". Had the repeated
    // SetBool restarted the clip, only 0.3 s would have passed and the scale would be 0.8.
    d.tw.Frames(3);
    EXPECT_EQ(d.object->localScale, (Vec3{0, 0, 1}));
    EXPECT_FLOAT_EQ(d.object->localRotation, 45 + 180);
    // With no state's boolean true, the choice falls back to the default clip.
    d.animator->SetBool("back", false);
    EXPECT_EQ(d.animator->CurrentClip(), "enter");
}

TEST(Animator, ShownAgainItStartsOverWithItsBooleansCleared) {
    Diamond d;
    d.tw.Frames(6);
    d.animator->SetBool("back", true);
    // "leave" has run to its end here, so the object is at scale 0 when it is hidden.
    d.tw.Frames(6);
    d.object->SetActive(false);
    d.tw.Frames(3);
    d.object->SetActive(true);
    d.tw.Frames(1);
    EXPECT_FALSE(d.animator->GetBool("back"));
    EXPECT_EQ(d.animator->CurrentClip(), "enter");
    EXPECT_EQ(d.object->localScale, (Vec3{0, 0, 1})) << "the entry plays again from its start";
    d.tw.Frames(5);
    EXPECT_EQ(d.object->localScale, (Vec3{2, 2, 1}));
}

TEST(Animator, KeepStateWhenHiddenKeepsTheBooleansAndTheClip) {
    Diamond d(R"({ "defaultClip": "enter", "states": [ { "when": "back", "clip": "leave" } ], "keepStateWhenHidden": true })");
    d.tw.Frames(6);
    d.animator->SetBool("back", true);
    // 0.2 s of "leave" pass before hiding. The first frame after showing adds 0.1 s, so the scale
    // factor is 1 - 0.3 / 0.5 = 0.4.
    d.tw.Frames(2);
    d.object->SetActive(false);
    d.tw.Frames(3);
    d.object->SetActive(true);
    d.tw.Frames(1);
    EXPECT_TRUE(d.animator->GetBool("back"));
    EXPECT_EQ(d.animator->CurrentClip(), "leave");
    EXPECT_NEAR(d.object->localScale.x, 2 * 0.4, 1e-5) << "0.3 s into the leave: the hidden frames did not count";
}

TEST(Animator, WithoutAnimationDataItIsAParameterStore) {
    test::TestWorld tw([](TypeRegistry& t) { t.Register<Animator>(); });
    tw.Load(R"({ "name": "t", "objects": [ { "name": "Tullo", "components": [ { "type": "Animator" } ] } ] })");
    auto* a = tw.Find("/Tullo").GetComponent<Animator>();
    tw.Frames(1);
    for (const char* b : {"tickle", "think", "dance", "hii"}) a->SetBool(b, true);
    a->SetBool("think", false);
    EXPECT_TRUE(a->GetBool("tickle"));
    EXPECT_FALSE(a->GetBool("think"));
    // A name that was never set reads as false and logs nothing, as the empty error list below
    // confirms.
    EXPECT_FALSE(a->GetBool("never set"));
    tw.Frames(2);
    EXPECT_TRUE(tw.ErrorTexts().empty());
}

TEST(Animator, TheStateTableIsCheckedWhenTheSceneLoads) {
    test::TestWorld tw([](TypeRegistry& t) { t.Register<Animator>(); });
    const struct {
        const char* states;
        const char* message;
    } cases[] = {
        {R"([ { "when": "back" } ])", "\"clip\" must name a clip"},
        {R"([ { "clip": "leave" } ])", "\"when\" must name a boolean"},
        {R"([ { "when": "back", "clip": "leave", "speed": 2 } ])", "unknown key \"speed\""},
        {R"([ "leave" ])", "expected {\"when\""},
    };
    // Numbers the scenes so that each case loads one with its own name, "bad1" to "bad4".
    int n = 0;
    for (auto& c : cases) {
        const std::string scene = R"({ "name": "bad)" + std::to_string(++n) + R"(", "objects": [ { "name": "D", "components": [
            { "type": "Animator", "fields": { "states": )" + std::string(c.states) + "} } ] } ] }";
        try {
            tw.Load(scene);
            ADD_FAILURE() << "accepted " << c.states;
        } catch (const SceneError& e) {
            const std::string m = e.what();
            // The message must point to the component, the field and the index of the entry, as
            // well as give the reason.
            EXPECT_NE(m.find("Animator.states: entry 0: "), std::string::npos) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
        }
    }
}

TEST(Animator, AStateNamingAMissingClipIsLogged) {
    // The scene loads although "exit" does not exist: the name is looked up in the clips when the
    // state is chosen, and the error then lists the clips there are.
    Diamond d(R"({ "defaultClip": "enter", "states": [ { "when": "back", "clip": "exit" } ] })");
    d.tw.Frames(1);
    d.animator->SetBool("back", true);
    const auto errors = d.tw.ErrorTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Animator on /Loader/Diamond: no clip named \"exit\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("enter, leave"), std::string::npos) << errors[0];
}

TEST(Animator, AnAlphaTrackFadesTheTintOfTheObject) {
    Diamond d(R"({ "defaultClip": "fade" })", R"({ "animations": {
        "fade": { "bones": { ".": { "alpha": [[0, 1], [1, 0]] } } },
        "other": {} } })");
    auto* tint = d.object->GetComponent<Tint>();
    // 0.5 s into a fade of 1 s the track gives 0.5, so the alpha is 0.8 * 0.5 = 0.4.
    d.tw.Frames(6);
    EXPECT_NEAR(tint->color.a, 0.8 * 0.5, 1e-5) << "alpha multiplies the rest alpha";
    EXPECT_EQ(tint->color.r, 1);
    d.animator->defaultClip = "other";
    // No state uses "any"; setting it just makes the animator choose again, which picks up the new
    // default clip.
    d.animator->SetBool("any", true);  // re-evaluates: "other" does not fade, so the rest alpha returns
    EXPECT_EQ(d.animator->CurrentClip(), "other");
    EXPECT_FLOAT_EQ(tint->color.a, 0.8f);
}

}  // namespace
}  // namespace engine
