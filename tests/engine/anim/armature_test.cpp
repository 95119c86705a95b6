/*
 * Plays animations on an Armature and checks the pose of its bones after a known number of frames.
 * Most tests build a Rig, call Play or Stop, step the world in frames of 0.1 s and compare bone
 * transforms with the rest pose plus the interpolated offset. Others read the log to see that an
 * unknown animation, a missing bone or absent data is reported. The last test builds its own
 * World, so that the animation data comes through the asset loader and not by assignment as in
 * Rig.
 */
#include "engine/anim/armature.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animation_loader.h"
#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "tests/engine/anim/rig_fixture.h"
#include "tests/harness/temp_folder.h"

namespace engine {
namespace {

using test::Rig;

TEST(Armature, PosesTheRestPlusTheInterpolatedOffsetAtKnownTimes) {
    Rig rig;
    rig.tw.Frames(1);
    // A play count of -1 means the count given in the data; 0 loops forever, and a positive number
    // replaces the data's count.
    rig.armature->Play("nod", -1);
    EXPECT_EQ(rig.armature->CurrentAnimation(), "nod");
    EXPECT_FLOAT_EQ(rig.head->localRotation, 10) << "the first frame is posed at once";
    // 0.3 s of a nod that turns 90 degrees in 1 s adds 27 to the rest rotation of 10.
    rig.tw.Frames(3);
    EXPECT_FLOAT_EQ(rig.head->localRotation, 10 + 27);
    rig.tw.Frames(2);
    EXPECT_FLOAT_EQ(rig.head->localRotation, 10 + 45);
    EXPECT_EQ(rig.head->localPosition, (Vec3{0, 50, 0})) << "channels the data does not animate are left alone";
    EXPECT_EQ(rig.head->localScale, (Vec3{2, 2, 1}));
}

// Each row traces "wave", which lasts 1 s and has a play count of 2 in the data. After 15 frames
// 1.5 s have passed, so the second round is at 0.5 and the arm has moved half of (10, 20) from its
// rest at (30, 0), to (35, 10). A finished animation reports position 1 and does not wrap to 0.
TEST(Armature, PlayCountsEndOnTheLastFrameAndLoopsNeverEnd) {
    const struct {
        int playTimes;
        int frames;  // 0.1 s each, after the Play
        bool complete;
        double position;
        Vec3 armPosition;
    } cases[] = {
        {-1, 15, false, 0.5, {35, 10, 0}},  // the data says twice: in the second round
        {-1, 20, true, 1.0, {40, 20, 0}},   // both rounds done: the last frame
        {-1, 30, true, 1.0, {40, 20, 0}},   // and it holds
        {1, 10, true, 1.0, {40, 20, 0}},
        {1, 7, false, 0.7, {37, 14, 0}},
        {0, 25, false, 0.5, {35, 10, 0}},   // forever
        {3, 25, false, 0.5, {35, 10, 0}},
    };
    for (auto& c : cases) {
        // A fresh rig for each row keeps the time and pose of one case out of the next.
        Rig rig;
        rig.tw.Frames(1);
        rig.armature->Play("wave", c.playTimes);
        rig.tw.Frames(c.frames);
        const std::string what = "playTimes " + std::to_string(c.playTimes) + " after " + std::to_string(c.frames) + " frames";
        EXPECT_EQ(rig.armature->isComplete(), c.complete) << what;
        EXPECT_NEAR(rig.armature->position(), c.position, 1e-9) << what;
        EXPECT_NEAR(rig.arm->localPosition.x, c.armPosition.x, 1e-4) << what;
        EXPECT_NEAR(rig.arm->localPosition.y, c.armPosition.y, 1e-4) << what;
        // Finishing does not clear the current animation; its name stays after the last round.
        EXPECT_EQ(rig.armature->CurrentAnimation(), "wave") << what;
    }
}

TEST(Armature, PlayTakesOverAtOnceAndWhatTheNewAnimationDoesNotMoveReturnsToRest) {
    Rig rig;
    rig.tw.Frames(1);
    rig.armature->Play("spin", -1);
    // Half a second of "spin" turns the head by half of 360 and the arm by half of 90, so both are
    // away from rest when "wave" takes over.
    rig.tw.Frames(5);
    ASSERT_FLOAT_EQ(rig.head->localRotation, 10 + 180);
    ASSERT_FLOAT_EQ(rig.arm->localRotation, 45);

    rig.armature->Play("wave", -1);  // no cross-fade: the new first frame, now
    EXPECT_EQ(rig.armature->CurrentAnimation(), "wave");
    // "wave" has no track for the head and no rotation for the arm, so both rotations go back to
    // rest instead of keeping what "spin" left.
    EXPECT_FLOAT_EQ(rig.head->localRotation, 10);
    EXPECT_FLOAT_EQ(rig.arm->localRotation, 0);
    EXPECT_EQ(rig.arm->localPosition, (Vec3{30, 0, 0}));
    // A tenth of the way through, x is 30 + 1, and the y scale has gone a tenth of the way from 1
    // to 3.
    rig.tw.Frames(1);
    EXPECT_NEAR(rig.arm->localPosition.x, 31, 1e-4);
    EXPECT_NEAR(rig.arm->localScale.y, 1.2, 1e-5) << "scale multiplies the rest scale";

    rig.armature->Play("wave", -1);  // the same animation again starts over
    EXPECT_EQ(rig.arm->localPosition, (Vec3{30, 0, 0}));
}

TEST(Armature, StopRestoresTheRestPose) {
    Rig rig;
    rig.tw.Frames(1);
    rig.armature->Play("spin", -1);
    rig.tw.Frames(3);
    // Switching in the middle of "spin" checks that the rest pose is not taken again from a pose
    // that is already animated; Stop has to return to the values of the scene.
    rig.armature->Play("wave", -1);
    rig.tw.Frames(3);
    rig.armature->Stop();
    EXPECT_EQ(rig.armature->CurrentAnimation(), "");
    EXPECT_FLOAT_EQ(rig.head->localRotation, 10);
    EXPECT_EQ(rig.arm->localPosition, (Vec3{30, 0, 0}));
    EXPECT_EQ(rig.arm->localScale, (Vec3{1, 1, 1}));
    EXPECT_FLOAT_EQ(rig.arm->localRotation, 0);
    // Further frames must not move anything once the armature is stopped.
    rig.tw.Frames(3);
    EXPECT_EQ(rig.arm->localPosition, (Vec3{30, 0, 0}));
}

TEST(Armature, AnOutfitPieceOnABoneFollowsItInWorldSpace) {
    Rig rig;
    // Cap = head position + head rotation and scale applied to the cap's (0, 20).
    auto expected = [](float degrees) {
        const double r = degrees * 3.14159265358979323846 / 180.0;
        return Vec3{static_cast<float>(-40 * std::sin(r)), static_cast<float>(50 + 40 * std::cos(r)), 0};
    };
    rig.tw.Frames(1);
    rig.armature->Play("nod", -1);
    // The checks fall at 0, 0.4 and 0.8 s, with the head at 10, 46 and 82 degrees. The last four
    // frames pass the end at 1 s, which leaves the head at 100.
    for (int step = 0; step < 3; ++step) {
        const Vec3 at = rig.cap->WorldPosition();
        // The expected place is computed from the head's actual rotation, so the loop tests how
        // the cap follows the bone and not the interpolation.
        const Vec3 want = expected(rig.head->localRotation);
        EXPECT_NEAR(at.x, want.x, 1e-3) << "at " << rig.head->localRotation << " degrees";
        EXPECT_NEAR(at.y, want.y, 1e-3) << "at " << rig.head->localRotation << " degrees";
        rig.tw.Frames(4);
    }
    EXPECT_FLOAT_EQ(rig.head->localRotation, 10 + 90) << "the loop above ended at the nod's last frame";
    EXPECT_EQ(rig.cap->localPosition, (Vec3{0, 20, 0})) << "the piece itself is not animated";
}

TEST(Armature, AnUnknownNameIsLoggedAndChangesNothing) {
    Rig rig;
    rig.tw.Frames(1);
    rig.armature->Play("nod", -1);
    rig.tw.Frames(5);
    // Emptying the log first makes the count below cover the failing Play and nothing earlier.
    rig.tw.ClearLog();
    rig.armature->Play("dance", -1);
    const auto errors = rig.tw.ErrorTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Armature on /Tullo"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("\"dance\""), std::string::npos) << errors[0];
    // The message lists the animations that do exist, in the order of the data.
    EXPECT_NE(errors[0].find("nod, wave, spin"), std::string::npos) << errors[0];
    EXPECT_EQ(rig.armature->CurrentAnimation(), "nod");
    EXPECT_FLOAT_EQ(rig.head->localRotation, 10 + 45);
    rig.tw.Frames(5);
    EXPECT_FLOAT_EQ(rig.head->localRotation, 10 + 90) << "the nod went on as before";
}

TEST(Armature, TheDefaultAnimationPlaysFromTheFirstFrame) {
    Rig rig(R"({ "defaultAnimation": "spin" })");
    rig.tw.Frames(1);
    EXPECT_EQ(rig.armature->CurrentAnimation(), "spin");
    // The first frame shows time 0, so five more make 0.5 s, half of the full turn.
    rig.tw.Frames(5);
    EXPECT_FLOAT_EQ(rig.head->localRotation, 10 + 180);
}

TEST(Armature, BonesComeFromTheListWhenOneIsGivenAndMissingOnesAreLoggedOnce) {
    {
        // With a list, just the listed objects can be bones, even though a Head exists under
        // /Tullo.
        Rig rig(R"({ "bones": ["/Tullo/Body/Arm"] })");
        rig.tw.Frames(1);
        rig.armature->Play("spin", -1);
        // The second Play meets the same missing bone again; the single error expected below shows
        // that it is not reported twice.
        rig.armature->Play("spin", -1);
        rig.tw.Frames(5);
        EXPECT_FLOAT_EQ(rig.head->localRotation, 10) << "the head is not in the list";
        EXPECT_FLOAT_EQ(rig.arm->localRotation, 45);
        const auto errors = rig.tw.ErrorTexts();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("\"Head\", but it is not in the bones list"), std::string::npos) << errors[0];
    }
    {
        // Without a list, bones are looked up by name among the objects under the armature's own.
        Rig rig("{}", R"({ "animations": { "wag": { "bones": { "Tail": { "rotation": [[0, 0], [1, 30]] },
                                                              "Arm": { "rotation": [[0, 0], [1, 30]] } } } } })");
        rig.tw.Frames(1);
        rig.armature->Play("wag", -1);
        rig.tw.Frames(5);
        EXPECT_FLOAT_EQ(rig.arm->localRotation, 15) << "the bones that exist still move";
        const auto errors = rig.tw.ErrorTexts();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("\"Tail\", but no object of that name is under /Tullo"), std::string::npos) << errors[0];
    }
}

TEST(Armature, WithoutAnimationDataPlayIsAnError) {
    Rig rig;
    // Rig has already set the animation data, so it is taken away before the first frame.
    rig.armature->animationFile = nullptr;
    rig.tw.Frames(1);
    rig.armature->Play("nod", -1);
    const auto errors = rig.tw.ErrorTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no animationFile is set"), std::string::npos) << errors[0];
}

// The scene names the animation file as an asset; a broken file fails the scene's load with a
// message naming the file and what is wrong in it.
TEST(Armature, TheAnimationFileIsAnAssetOfTheScene) {
    // Declared before the world, the folder is destroyed after it, so the files outlast whatever
    // may read them.
    test::TempFolder assets;
    test::WriteTextFile(assets / "character" / "rig.json", test::kRigAnimations);
    test::WriteTextFile(assets / "character" / "broken.json",
                        R"({ "animations": { "hi": { "bones": { "arm": { "rotation": [[1, 0], [0, 1]] } } } } })");
    TypeRegistry types;
    types.Register<Armature>();
    World::Options o;
    o.log.toStderr = false;
    o.assetsRoot = assets.Path();
    World world(types, o);
    // The loader has to be registered before the first scene load, because the scene gives the
    // animation file as a path that the load must turn into an AnimationSet.
    RegisterAnimationLoader(world.assets());

    world.LoadSceneNow(SceneDocument{Json::parse(test::RigScene(R"({ "animationFile": "character/rig.json" })")), "rig.json"});
    auto* armature = world.scene()->Find("/Tullo")->GetComponent<Armature>();
    ASSERT_NE(armature->animationFile, nullptr);
    // The source is the path as the scene wrote it, relative to the assets root.
    EXPECT_EQ(armature->animationFile->source, "character/rig.json");
    // No frame has run yet: Play works straight after the load.
    armature->Play("nod", -1);
    EXPECT_EQ(armature->CurrentAnimation(), "nod");

    try {
        // The keys of broken.json are at 1 s and then 0 s. The parser's complaint arrives as a
        // SceneError that also names the file and the field that asked for it.
        world.LoadSceneNow(SceneDocument{Json::parse(test::RigScene(R"({ "animationFile": "character/broken.json" })")), "rig.json"});
        ADD_FAILURE() << "a broken animation file was accepted";
    } catch (const SceneError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("broken.json"), std::string::npos) << m;
        EXPECT_NE(m.find("Armature.animationFile"), std::string::npos) << m;
        EXPECT_NE(m.find("keys must be in time order"), std::string::npos) << m;
    }
}

}  // namespace
}  // namespace engine
