// The script command `lockstep`: with it on, a frame starts only once every request in flight
// has its answer, so a slow answer still lands in the frame after the request on every run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/automation/script_runner.h"
#include "engine/core/activity.h"
#include "engine/core/world.h"
#include "engine/net/http_client.h"
#include "engine/runtime/net_setup.h"
#include "tests/harness/test_world.h"
#include "tests/support/scripted_http_server.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

class Lockstep : public ::testing::Test {
protected:
    Lockstep() : w([](TypeRegistry&) {}) {
        SetUpNetworking(w.world());
        w.Load(R"({ "name": "s", "objects": [ { "name": "A" } ] })");
        server.Answer("GET", "/slow", {.body = "done", .delay = 300ms});
    }
    int Run(const std::string& text) {
        automation::ScriptRunner runner(w.world(), automation::ParseScript(text, "t.txt"), out, err);
        return runner.Run();
    }
    test::ScriptedHttpServer server;
    test::TestWorld w;
    std::ostringstream out, err;
};

TEST_F(Lockstep, TheFrameAfterARequestWaitsForItsAnswer) {
    auto request = w.world().Get<HttpClient>().Get(server.Url("/slow"));
    ASSERT_EQ(Run("lockstep on\nframes 1\n"), 0) << err.str();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Body(), "done");
}

TEST_F(Lockstep, OffFramesRunWithoutWaiting) {
    auto request = w.world().Get<HttpClient>().Get(server.Url("/slow"));
    ASSERT_EQ(Run("lockstep on\nlockstep off\nframes 2\n"), 0) << err.str();
    EXPECT_FALSE(request->IsDone()) << "two frames take far less than the answer's 300 ms";
    ASSERT_TRUE(w.world().Get<HttpClient>().WaitIdle(5000ms));
}

// Work another thread finishes by itself (art rasterised on workers) is done before each frame:
// the frame's hook always finds it finished.
TEST_F(Lockstep, TheFrameWaitsForBackgroundWorkToFinish) {
    std::atomic<std::size_t> working{1};
    Activity* activity = w.world().Find<Activity>();
    if (!activity) activity = &w.world().Provide(std::make_unique<Activity>());
    activity->AddBackgroundSource("jobs", [&working] { return working.load(); });
    std::vector<std::size_t> seenAtFrames;
    w.world().AddHook(Phase::BeforeRoutines, [&] { seenAtFrames.push_back(working.load()); });
    std::thread worker([&working] {
        std::this_thread::sleep_for(200ms);
        working = 0;
    });
    const int status = Run("lockstep on\nframes 2\n");
    worker.join();
    ASSERT_EQ(status, 0) << err.str();
    EXPECT_EQ(seenAtFrames, (std::vector<std::size_t>{0, 0}));
}

// Driven one call at a time (the browser's animation frames), the wait for an answer hands
// control back instead of blocking: no frame runs until the answer is in.
TEST_F(Lockstep, AdvanceWaitsForTheAnswerWithoutBlocking) {
    auto request = w.world().Get<HttpClient>().Get(server.Url("/slow"));
    automation::ScriptRunner runner(w.world(), automation::ParseScript("lockstep on\nframes 1\n", "t.txt"), out, err);
    const std::int64_t framesBefore = w.world().time().frameCount;
    ASSERT_EQ(runner.Advance(), automation::ScriptRunner::Progress::Waiting);
    EXPECT_EQ(w.world().time().frameCount, framesBefore);
    auto progress = automation::ScriptRunner::Progress::Waiting;
    while (progress == automation::ScriptRunner::Progress::Waiting) {
        EXPECT_EQ(w.world().time().frameCount, framesBefore);
        std::this_thread::sleep_for(1ms);
        progress = runner.Advance();
    }
    EXPECT_EQ(progress, automation::ScriptRunner::Progress::Stepped);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(runner.Advance(), automation::ScriptRunner::Progress::Finished);
    EXPECT_EQ(runner.status(), 0) << err.str();
}

// until-idle gives the platform a turn between its frames: work that only ends during such a
// turn (here: between two calls) lets the script go on.
TEST_F(Lockstep, UntilIdleHandsControlBackBetweenFrames) {
    Activity* activity = w.world().Find<Activity>();
    if (!activity) activity = &w.world().Provide(std::make_unique<Activity>());
    std::size_t busy = 1;
    activity->AddSource("uploads", [&busy] { return busy; });
    automation::ScriptRunner runner(w.world(), automation::ParseScript("until-idle 30\nframes 1\n", "t.txt"), out, err);
    int waits = 0;
    for (int call = 0; call < 10; ++call)
        if (runner.Advance() == automation::ScriptRunner::Progress::Waiting) ++waits;
    EXPECT_GE(waits, 4);
    busy = 0;
    auto progress = automation::ScriptRunner::Progress::Stepped;
    for (int call = 0; call < 10 && progress != automation::ScriptRunner::Progress::Finished; ++call) progress = runner.Advance();
    EXPECT_EQ(progress, automation::ScriptRunner::Progress::Finished);
    EXPECT_EQ(runner.status(), 0) << err.str();
}

TEST(LockstepParse, TakesOnOrOff) {
    EXPECT_EQ(automation::ParseScript("lockstep on\nlockstep off\n", "t.txt").commands.size(), 2u);
    EXPECT_THROW(automation::ParseScript("lockstep maybe\n", "t.txt"), automation::ScriptError);
    EXPECT_THROW(automation::ParseScript("lockstep\n", "t.txt"), automation::ScriptError);
}

}  // namespace
}  // namespace engine
