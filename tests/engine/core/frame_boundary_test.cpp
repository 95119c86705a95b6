// Frame boundaries: a routine started anywhere in a frame runs up to its first wait at once and
// goes on in the next frame, never in the one that started it, whatever it waits for; a delayed
// call scheduled by a delayed call waits for the next pass, even with no delay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/method_binding.h"
#include "engine/core/schema.h"
#include "tests/harness/test_world.h"

namespace engine::test {
namespace {

struct Starter : Behaviour {
    static constexpr const char* kTypeName = "Starter";
    std::string from;                    // where Begin is called: "Start", "Update", "binding", "delayed call"
    std::vector<MethodBinding> onClick;  // pressed in the input phase, as a button's are
    std::int64_t startedIn = -1;
    std::vector<std::string> resumed;    // "<wait> <frame>"
    std::vector<std::int64_t> chainRanIn;

    static void Describe(Schema<Starter>& s) {
        s.Field("from", &Starter::from).Field("onClick", &Starter::onClick);
        s.Method("Begin", &Starter::Begin);
        s.Method("Chain", &Starter::Chain);
        s.Method("Chained", &Starter::Chained);
    }
    std::int64_t Frame() const { return time().frameCount; }
    void Start() override {
        if (from == "Start") Begin();
        if (from == "delayed call") Invoke("Begin", 0);
    }
    void Update() override {
        if (from == "Update" && startedIn < 0) Begin();
    }
    void Begin() {
        startedIn = Frame();
        StartCoroutine(WaitThenMark("next frame", NextFrame()));
        StartCoroutine(WaitThenMark("0 s", WaitForSeconds(0)));
        StartCoroutine(WaitThenMark("a condition already true", WaitUntil([] { return true; })));
    }
    Routine WaitThenMark(std::string name, detail::SetWait wait) {
        co_await wait;
        resumed.push_back(name + " " + std::to_string(Frame()));
    }
    void Chain() {
        chainRanIn.push_back(Frame());
        Invoke("Chained", 0);
    }
    void Chained() { chainRanIn.push_back(Frame()); }
};

void RegisterStarter(TypeRegistry& t) { t.Register<Starter>(); }

std::string SceneStartingFrom(const std::string& from) {
    return R"({ "name": "s", "objects": [ { "name": "S", "components": [ { "type": "Starter", "fields": {
        "from": ")" + from + R"(", "onClick": [ { "target": "/S", "method": "Starter.Begin" } ] } } ] } ] })";
}

struct Case {
    const char* from;
    std::int64_t startedIn;  // the frame in which the routines begin
};

class RoutineStartedDuringAFrame : public ::testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(FrameBoundary, RoutineStartedDuringAFrame,
                         ::testing::Values(Case{"Start", 1}, Case{"Update", 1}, Case{"binding", 2}, Case{"delayed call", 1}),
                         [](const auto& info) {
                             std::string name = info.param.from;
                             std::erase(name, ' ');
                             return name;
                         });

TEST_P(RoutineStartedDuringAFrame, GoesOnInTheNextFrameWhateverItWaitsFor) {
    TestWorld w(RegisterStarter);
    w.Load(SceneStartingFrom(GetParam().from));
    Starter& s = *w.Find("/S").GetComponent<Starter>();
    w.world().AddHook(Phase::Input, [&] {
        if (s.from == "binding" && s.Frame() == 2)
            for (const auto& b : s.onClick) b.Invoke();
    });
    w.Frames(5);

    const std::int64_t next = GetParam().startedIn + 1;
    EXPECT_EQ(s.startedIn, GetParam().startedIn);
    EXPECT_THAT(s.resumed, ::testing::UnorderedElementsAre("next frame " + std::to_string(next), "0 s " + std::to_string(next),
                                                           "a condition already true " + std::to_string(next)));
    EXPECT_THAT(w.ErrorTexts(), ::testing::IsEmpty());
}

TEST(DelayedCallScheduledByADelayedCall, RunsInTheNextPassEvenWithNoDelay) {
    TestWorld w(RegisterStarter);
    w.Load(SceneStartingFrom("nowhere"));
    Starter& s = *w.Find("/S").GetComponent<Starter>();
    w.Frames(1);
    s.Invoke("Chain", 0);
    w.Frames(3);
    EXPECT_THAT(s.chainRanIn, ::testing::ElementsAre(2, 3));
}

}  // namespace
}  // namespace engine::test
