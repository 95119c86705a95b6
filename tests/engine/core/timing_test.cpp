// Delayed calls, repeating calls and routines on the fixed clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/core/probe.h"
#include "tests/harness/test_world.h"

#include "engine/core/schema.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;

const char* kOneProbe = R"({ "name": "s", "objects": [
  { "name": "A", "components": [ { "type": "Probe", "fields": { "label": "a" } } ] },
  { "name": "B", "components": [ { "type": "Probe", "fields": { "label": "b" } } ] } ] })";

// The path must lead to an object with a Probe, as the pointer is dereferenced without a check.
Probe& ProbeAt(TestWorld& w, const char* path) { return *w.Find(path).GetComponent<Probe>(); }

TEST(DelayedCalls, RepeatingFirstDelayThenPeriodUntilCancelled) {
    TestWorld w(RegisterProbe, 0.05);
    w.Load(kOneProbe);
    // This first frame runs at time 0, so the delays below count from 0.
    w.Frames(1);  // t = 0
    w.ClearLog();
    ProbeAt(w, "/A").InvokeRepeating("Ping", 0.1, 0.2);
    w.RunUntil(0.75);
    // First at 0.1, then every 0.2: 0.1, 0.3, 0.5, 0.7. The next, at 0.9, lies beyond the 0.75
    // run.
    EXPECT_THAT(w.LogTexts(), ElementsAre("Ping a 0.10", "Ping a 0.30", "Ping a 0.50", "Ping a 0.70"));
    EXPECT_TRUE(ProbeAt(w, "/A").IsInvoking("Ping"));
    ProbeAt(w, "/A").CancelInvoke("Ping");
    w.ClearLog();
    w.RunUntil(2);
    EXPECT_TRUE(w.LogTexts().empty());
}

TEST(DelayedCalls, DueOrderTiesInSchedulingOrderAndCancelByTarget) {
    TestWorld w(RegisterProbe, 1.0 / 60.0);
    w.Load(kOneProbe);
    w.Frames(1);
    w.ClearLog();
    Probe& a = ProbeAt(w, "/A");
    Probe& b = ProbeAt(w, "/B");
    // b is scheduled before a for the same time, which is the reverse of scene order, so the log
    // tells the two orders apart.
    b.Invoke("Ping", 1.0);
    a.Invoke("Ping", 1.0);
    a.Invoke("Ping", 0.5);
    b.Invoke("Ping", 2.5);
    b.Invoke("Add", 0.2);  // takes an argument: refused by name
    w.RunUntil(3);
    // 1/60 s steps land exactly on 0.5, 1.0 and 2.5 s: never a frame late.
    EXPECT_THAT(w.LogTexts(), ElementsAre(::testing::HasSubstr("Probe.Add takes an argument"), "Ping a 0.50", "Ping b 1.00",
                                          "Ping a 1.00", "Ping b 2.50"));
    w.ClearLog();
    a.Invoke("Ping", 1);
    a.InvokeRepeating("Ping", 1, 1);
    b.Invoke("Ping", 1);
    // Without a name this drops all of a's calls, single and repeating, but leaves b's. The clock
    // is at 3, so b's Ping falls at 4.
    a.CancelInvoke();
    w.RunUntil(5);
    EXPECT_THAT(w.LogTexts(), ElementsAre("Ping b 4.00"));
}

TEST(DelayedCalls, UnknownMethodLogsClassAndMethodAndTheGameGoesOn) {
    TestWorld w(RegisterProbe);
    w.Load(kOneProbe);
    w.Frames(1);
    ProbeAt(w, "/A").Invoke("NoSuchMethod", 0.1);
    // The error appears at once, before the delay has passed.
    ASSERT_EQ(w.ErrorTexts().size(), 1u);
    EXPECT_NE(w.ErrorTexts()[0].find("Probe has no method named \"NoSuchMethod\""), std::string::npos);
    w.Frames(20);
    // The unknown name left nothing waiting in the scheduler.
    EXPECT_EQ(w.world().scheduler().Pending(), 0u);
}

struct Waiter : Behaviour {
    static constexpr const char* kTypeName = "Waiter";
    static void Describe(Schema<Waiter>&) {}
    // The name is taken by value because the coroutine still uses it after suspending; a reference
    // to the caller's temporary string would dangle by then.
    Routine Seconds(std::string name, double s) {
        Log(name + " begins " + At(*this));
        co_await WaitForSeconds(s);
        Log(name + " after " + std::to_string(s).substr(0, 4) + " " + At(*this));
    }
    Routine Frames() {
        Log("frames begin " + At(*this));
        co_await NextFrame();
        Log("next frame " + At(*this));
        co_await WaitForEndOfFrame();
        Log("end of frame " + At(*this));
        co_await WaitForEndOfFrame();
        Log("end of next frame " + At(*this));
    }
    // The flag is read again in later frames, so it must outlive the routine.
    Routine Until(const bool* flag) {
        co_await WaitUntil([flag] { return *flag; });
        Log("condition held " + At(*this));
    }
    Routine StopsOthers() {
        co_await WaitForSeconds(0.5);
        // This stops the calling routine too, but it runs on to its next co_await and is dropped
        // there.
        StopAllCoroutines();
        Log("stopper ran on " + At(*this));
        co_await NextFrame();
        Log("stopper resumed");  // never: stopped with the others
    }
    Routine Throws() {
        // Waiting first makes the exception rise while the routine is being resumed, not in the
        // code that started it.
        co_await NextFrame();
        throw std::runtime_error("boom");
    }
    void Update() override {
        if (logUpdates) Log("update " + At(*this));
    }
    bool logUpdates = false;
};

void RegisterWaiter(TypeRegistry& t) { t.Register<Waiter>(); }
const char* kWaiter = R"({ "name": "s", "objects": [ { "name": "W", "components": [ { "type": "Waiter" } ] } ] })";

TEST(Routines, ResumedInOrderAtTheirTime) {
    TestWorld w(RegisterWaiter, 0.1);
    w.Load(kWaiter);
    w.Frames(1);
    auto& r = *w.Find("/W").GetComponent<Waiter>();
    r.StartCoroutine(r.Seconds("x", 1.0));
    r.StartCoroutine(r.Seconds("y", 0.3));
    r.StartCoroutine(r.Seconds("z", 1.0));
    r.StartCoroutine(r.Seconds("now", 0));
    w.RunUntil(1.5);
    // Each routine runs up to its first wait before the next frame. A wait of 0 still costs one
    // frame (0.10), and x and z, due together, resume in the order they were started.
    EXPECT_THAT(w.LogTexts(), ElementsAre("x begins 0.00", "y begins 0.00", "z begins 0.00", "now begins 0.00",
                                          "now after 0.00 0.10", "y after 0.30 0.30", "x after 1.00 1.00", "z after 1.00 1.00"));
}

TEST(Routines, NextFrameEndOfFrameAndConditions) {
    TestWorld w(RegisterWaiter, 0.1);
    w.Load(kWaiter);
    w.Frames(1);
    auto& r = *w.Find("/W").GetComponent<Waiter>();
    bool flag = false;
    r.logUpdates = true;
    r.StartCoroutine(r.Frames());
    r.StartCoroutine(r.Until(&flag));
    w.Frames(2);
    // The condition was false at 0.10 and 0.20, so the routine can first go on at 0.30.
    flag = true;
    w.Frames(2);
    // Within a frame, Update comes before resumed routines, and end-of-frame waits come last.
    // Asking for the end of the frame while already there means the next frame's, hence 0.20.
    EXPECT_THAT(w.LogTexts(), ElementsAre("frames begin 0.00", "update 0.10", "next frame 0.10", "end of frame 0.10",
                                          "update 0.20", "end of next frame 0.20", "update 0.30", "condition held 0.30",
                                          "update 0.40"));
}

TEST(Routines, StopAllAndOwnerGoneMeanNeverResumed) {
    TestWorld w(RegisterWaiter, 0.1);
    w.AddScene(kWaiter);
    w.Load(kWaiter);
    w.Frames(1);
    auto* r = w.Find("/W").GetComponent<Waiter>();
    r->StartCoroutine(r->Seconds("long", 2));
    r->StartCoroutine(r->StopsOthers());
    r->StartCoroutine(r->Throws());
    w.RunUntil(3);
    const auto logs = w.LogTexts();
    // The throwing routine ends alone at 0.10 and the others go on. At 0.50 the stopper cancels
    // "long", which was due at 2.
    EXPECT_THAT(logs, ElementsAre("long begins 0.00", ::testing::HasSubstr("boom"), "stopper ran on 0.50"));
    EXPECT_EQ(w.world().routines().Count(), 0u);

    r = w.Find("/W").GetComponent<Waiter>();
    r->StartCoroutine(r->Seconds("orphan", 1));
    w.world().LoadScene("s");
    // The line "orphan begins" is already logged, so it is cleared; what follows could only come
    // from a resumed routine.
    w.ClearLog();
    // The orphan was due at about 4, well within this run, but its owner went with the old scene.
    w.RunUntil(6);
    EXPECT_TRUE(w.LogTexts().empty());
    EXPECT_EQ(w.world().routines().Count(), 0u);
}

}  // namespace
}  // namespace engine::test
