#include "engine/core/schema.h"
#include "engine/runtime/frame_pacing.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/anim/animator.h"
#include "engine/net/http_client.h"
#include "tests/harness/test_world.h"
#include "tests/support/refusing_port.h"

namespace engine {
namespace {

constexpr std::int64_t kCap = 1'000'000;  // 1 s

// Something that schedules delayed calls and runs routines of every kind of wait.
struct Sleeper : Behaviour {
    static constexpr const char* kTypeName = "Sleeper";
    static void Describe(Schema<Sleeper>& s) { s.Method("Ping", &Sleeper::Ping); }
    void Ping() {}
    bool flag = false;
    Routine Seconds(double s) { co_await WaitForSeconds(s); }
    Routine Frame() { co_await NextFrame(); }
    Routine Until() { co_await WaitUntil([this] { return flag; }); }
};

const char* kScene = R"({ "name": "s", "objects": [ { "name": "S", "components": [ { "type": "Sleeper" } ] },
    { "name": "Diamond", "components": [ { "type": "Animator", "fields": { "defaultClip": "spin" } } ] } ] })";
const char* kClips = R"({ "animations": { "spin": { "bones": { ".": { "rotation": [[0, 0], [0.5, 180]] } } } } })";

class FramePacingTest : public ::testing::Test {
protected:
    FramePacingTest()
        : w([](TypeRegistry& t) {
              t.Register<Sleeper>();
              t.Register<Animator>();
          }, 0.1) {
        w.Load(kScene);
        sleeper = w.Find("/S").GetComponent<Sleeper>();
        w.Frames(1);  // time 0
    }
    std::int64_t Idle(bool drawn = false) { return IdleTicks(w.world(), drawn, kCap); }

    test::TestWorld w;
    Sleeper* sleeper = nullptr;
};

TEST_F(FramePacingTest, WithNothingDueTheLoopMaySleepUpToTheCap) {
    EXPECT_EQ(Idle(), kCap);
    EXPECT_EQ(Idle(true), 0) << "a drawn frame means something moves";
}

// The earliest of the delayed calls and timed routines sets the sleep; one due now, or a routine
// checked every frame, needs the next frame.
TEST_F(FramePacingTest, SleepsUntilTheEarliestDelayedCallOrTimedRoutine) {
    sleeper->Invoke("Ping", 0.15);
    EXPECT_EQ(Idle(), 150'000);
    sleeper->StartCoroutine(sleeper->Seconds(0.1));
    EXPECT_EQ(Idle(), 100'000);
    sleeper->InvokeRepeating("Ping", 5.0, 1.0);
    EXPECT_EQ(Idle(), 100'000);
    w.RunUntil(0.1);  // the routine is over
    EXPECT_EQ(Idle(), 50'000);
    w.RunUntil(0.2);  // the call ran; the repeating one is due at 5 s
    EXPECT_EQ(Idle(), kLongestTimedSleepTicks);
    sleeper->CancelInvoke();
    EXPECT_EQ(Idle(), kCap) << "nothing is due any more";
    sleeper->Invoke("Ping", 0);
    EXPECT_EQ(Idle(), 0);
}

// The real clock adds at most kLongestRealStepTicks a frame (the frame's work and the sleep
// together); a sleep longer than that is cut short on the game's clock, so a 5 s delay took 15 s
// while nothing moved. Every sleep towards something due must fit in one clock step with room
// for the frame's own work, however far off the due time is.
TEST_F(FramePacingTest, SleepsTowardsATimerAreCountedInFullByTheRealClock) {
    ASSERT_LE(2 * kLongestTimedSleepTicks, kLongestRealStepTicks);
    for (double delay : {5.0, 1.0, 0.4, 0.12}) {
        SCOPED_TRACE(delay);
        sleeper->CancelInvoke();
        sleeper->Invoke("Ping", delay);
        const std::int64_t sleep = Idle();
        EXPECT_GT(sleep, 0);
        EXPECT_LE(sleep, std::min(kLongestTimedSleepTicks, SecondsToTicks(delay)));
    }
    sleeper->CancelInvoke();
    sleeper->StartCoroutine(sleeper->Seconds(5.0));
    EXPECT_EQ(Idle(), kLongestTimedSleepTicks) << "a routine waiting for seconds is a timer too";
}

TEST_F(FramePacingTest, RoutinesWaitingForAFrameOrAConditionNeedTheNextFrame) {
    sleeper->StartCoroutine(sleeper->Until());
    EXPECT_EQ(Idle(), 0);
    sleeper->flag = true;
    w.Frames(1);
    EXPECT_EQ(Idle(), kCap);
    sleeper->StartCoroutine(sleeper->Frame());
    EXPECT_EQ(Idle(), 0);
    w.Frames(1);
    EXPECT_EQ(Idle(), kCap);
}

TEST_F(FramePacingTest, APlayingAnimationNeedsTheNextFrameUntilItEnds) {
    auto* animator = w.Find("/Diamond").GetComponent<Animator>();
    animator->animationFile = std::make_shared<AnimationSet>(ParseAnimationSet(Json::parse(kClips), "spin.json"));
    // Hidden and shown again, the animator starts over: its default clip plays from the start.
    w.Find("/Diamond").SetActive(false);
    w.Frames(1);
    w.Find("/Diamond").SetActive(true);
    w.Frames(1);
    ASSERT_TRUE(animator->isPlaying());
    EXPECT_EQ(Idle(), 0);
    w.Find("/Diamond").SetActive(false);
    EXPECT_EQ(Idle(), kCap) << "a hidden animation moves nothing";
    w.Find("/Diamond").SetActive(true);
    w.Frames(10);
    ASSERT_FALSE(animator->isPlaying());
    EXPECT_EQ(Idle(), kCap);
}

TEST_F(FramePacingTest, ARequestInFlightNeedsTheNextFrame) {
    test::RefusingPort port;
    auto& http = w.world().Provide(std::make_unique<HttpClient>());
    EXPECT_EQ(Idle(), kCap);
    auto request = http.Get(port.Url("/"));
    EXPECT_EQ(Idle(), 0);
    ASSERT_TRUE(http.WaitIdle(std::chrono::milliseconds(5000)));
    EXPECT_EQ(Idle(), kCap);
}

}  // namespace
}  // namespace engine
