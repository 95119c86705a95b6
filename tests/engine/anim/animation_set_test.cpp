/*
 * Checks how JSON text becomes an AnimationSet and how tracks of keys are sampled. Two tests go
 * through Parse: one reads clips and their defaults back, the other expects an AnimationDataError
 * for each malformed input. The sampling test builds its tracks in code and calls SampleTrack
 * directly, so it does not depend on the parser.
 */
#include "engine/anim/animation_set.h"
#include "engine/core/json.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// The second argument is the source name that error messages carry; the misspelt "rotaton" case
// below expects the text "test.json: " in front of the animation's name.
AnimationSet Parse(const char* text) { return ParseAnimationSet(Json::parse(text), "test.json"); }

TEST(AnimationSet, ReadsClipsWithTheirDefaults) {
    const AnimationSet set = Parse(R"({ "animations": {
        "idle_2": { "playTimes": 0, "bones": { "head": { "rotation": [[0, 0], [1.5, 8]] } } },
        "hi":     { "duration": 2, "bones": { "arm": { "translation": [[0, 0, 0], [1, 3, 4]], "scale": [[0, 1, 1]] } } },
        "still":  {} } })");
    ASSERT_EQ(set.clips.size(), 3u);
    const AnimationClip* idle = set.Find("idle_2");
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->playTimes, 0);
    EXPECT_DOUBLE_EQ(idle->duration, 1.5) << "without a duration, the last key ends the clip";
    // A tick is a millionth of a second, so 1.5 s gives 1,500,000.
    EXPECT_EQ(idle->durationTicks, 1'500'000);
    const AnimationClip* hi = set.Find("hi");
    ASSERT_NE(hi, nullptr);
    EXPECT_EQ(hi->playTimes, 1);
    // The given duration wins over the last key, which is at 1 s.
    EXPECT_DOUBLE_EQ(hi->duration, 2);
    ASSERT_EQ(hi->bones.size(), 1u);
    EXPECT_EQ(hi->bones[0].bone, "arm");
    EXPECT_EQ(hi->bones[0].translation.size(), 2u);
    EXPECT_TRUE(hi->bones[0].rotation.empty());
    // With neither a duration nor a key, the clip has length 0.
    EXPECT_EQ(set.Find("still")->duration, 0);
    EXPECT_EQ(set.Find("dance"), nullptr);
    // The names keep the order of the JSON text and are not sorted: "idle_2" stands before "hi".
    EXPECT_EQ(set.Names(), "idle_2, hi, still");
}

TEST(AnimationSet, SamplesLinearlyAndHoldsTheEnds) {
    const Track<float> r{{0.5, 0}, {1.5, 90}, {2.5, 0}};
    EXPECT_FLOAT_EQ(SampleTrack(r, 0.0, 7), 0) << "before the first key: its value";
    EXPECT_FLOAT_EQ(SampleTrack(r, 1.0, 7), 45);
    EXPECT_FLOAT_EQ(SampleTrack(r, 1.5, 7), 90);
    // 2.25 lies three quarters of the way from the key at 1.5 to the one at 2.5, so 90 has dropped
    // by 67.5.
    EXPECT_FLOAT_EQ(SampleTrack(r, 2.25, 7), 22.5);
    EXPECT_FLOAT_EQ(SampleTrack(r, 9.0, 7), 0) << "after the last key: its value";
    EXPECT_FLOAT_EQ(SampleTrack(Track<float>{}, 1.0, 7), 7) << "no keys: the given value";

    const Track<Vec2> t{{0, {0, 0}}, {2, {10, -4}}};
    // A quarter of the way to the key at 2 s, with each axis interpolated by itself: 10 * 0.25 and
    // -4 * 0.25.
    const Vec2 mid = SampleTrack(t, 0.5, Vec2{});
    EXPECT_FLOAT_EQ(mid.x, 2.5);
    EXPECT_FLOAT_EQ(mid.y, -1);

    // Two keys at one time make a jump: the later key holds from that time on.
    const Track<float> step{{0, 0}, {1, 0}, {1, 10}, {2, 10}};
    EXPECT_FLOAT_EQ(SampleTrack(step, 0.999, 0), 0);
    EXPECT_FLOAT_EQ(SampleTrack(step, 1.0, 0), 10);
}

TEST(AnimationSet, RejectsBadDataNamingWhereItIs) {
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"([])", "expected an object with \"animations\""},
        {R"({ "anims": {} })", "unknown key \"anims\""},
        {R"({ "name": "x" })", "needs \"animations\""},
        {R"({ "animations": { "hi": { "bones": { "arm": { "rotaton": [[0, 1]] } } } } })",
         "test.json: animation \"hi\": bone \"arm\": unknown key \"rotaton\""},
        {R"({ "animations": { "hi": { "bones": { "arm": { "rotation": [[1, 0], [0.5, 3]] } } } } })",
         "bone \"arm\": rotation: key 1: the time 0.5 comes before the previous key's"},
        {R"({ "animations": { "hi": { "bones": { "arm": { "translation": [[0, 1]] } } } } })",
         "translation: key 0: expected [seconds, dx, dy], found a list of 2"},
        {R"({ "animations": { "hi": { "bones": { "arm": { "scale": [] } } } } })", "scale: expected a list of keys"},
        {R"({ "animations": { "hi": { "bones": { "arm": { "alpha": [[-1, 1]] } } } } })", "the time is negative"},
        {R"({ "animations": { "hi": { "bones": { "arm": { "alpha": [[0, "1"]] } } } } })", "expected a number"},
        {R"({ "animations": { "hi": { "duration": 1, "bones": { "arm": { "rotation": [[2, 0]] } } } } })",
         "lies past the duration"},
        {R"({ "animations": { "hi": { "playTimes": -1 } } })", "playTimes: expected a whole number, 0 (loop forever) or more"},
        {R"({ "animations": { "hi": { "playTimes": 1.5 } } })", "playTimes"},
        {R"({ "animations": { "hi": { "duration": -2 } } })", "must not be negative"},
        {R"({ "animations": { "hi": [] } })", "an animation is an object"},
    };
    // Messages are matched as substrings, so a case lists just the part that matters to it.
    // ADD_FAILURE records an accepted input without ending the test, and the remaining cases still
    // run. An exception of another type is not caught here and fails the test.
    for (auto& c : cases) {
        try {
            Parse(c.json);
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const AnimationDataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.json << "\n  said: " << e.what();
        }
    }
}

}  // namespace
}  // namespace engine
