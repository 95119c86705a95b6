#pragma once
// Runs an automation script against a live world, frame by frame, through the real
// input path. Failed expectations are printed with the script's line and counted; the
// script goes on, and the exit status tells whether every expectation held.
//
// The commands run as a sequence of stages that Advance moves through one frame at a time, so
// the platform's main loop can drive the script: the desktop calls Advance in a loop of its own
// (Run), the browser once per animation frame, which lets fetch answers and IndexedDB syncs
// arrive between frames. A waiting command (until-idle, lockstep, a wait on the real clock)
// hands control back to the platform between its frames instead of blocking.
#include <chrono>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "engine/automation/script.h"
#include "engine/core/math.h"

namespace engine {
class World;
class SceneObject;
}

namespace engine::automation {

class ScriptRunner {
public:
    // What one call of Advance did.
    enum class Progress {
        Stepped,   // ran one frame of the world
        Waiting,   // ran no frame: the script waits for the outside world (answers, workers, time);
                   // let the platform run a while, then call again
        Finished,  // the script is over; status() is its result
    };

    // `out` receives what `print` shows; `err` what failed.
    ScriptRunner(World& world, Script script, std::ostream& out, std::ostream& err);
    // Runs the script up to its next frame, or until it waits, or to its end.
    Progress Advance();
    // Runs the whole script here, sleeping briefly whenever it waits; returns status().
    int Run();
    // 0 when every expectation held, 1 otherwise.
    int status() const { return failures_ == 0 ? 0 : 1; }
    int failures() const { return failures_; }

private:
    // What a stage asks for once it has run.
    enum class Next {
        Over,        // nothing more: go on to the next stage at once
        Frame,       // one frame, then the next stage
        FrameAgain,  // one frame, then this stage again
        PauseAgain,  // let the platform run, then one frame, then this stage again
    };
    using Stage = std::function<Next()>;

    void Execute(const Command& c);
    void Fail(const Command& c, const std::string& message);
    bool Failed(const Command& c, const std::string& message) {
        Fail(c, message);
        return false;
    }
    void Then(Stage stage) { stages_.push_back(std::move(stage)); }
    // A stage that runs `before` and then a frame.
    void ThenFrame(std::function<void()> before = {});
    // The world's first frame, when none has run yet (commands that need a laid-out screen).
    void ThenFirstFrame();
    // Whether the frame due may run now: in lockstep it waits, in real time and with the game
    // clock stopped, until each request in flight has its answer and background work is done.
    bool ReadyForFrame();
    void UntilIdle(const Command& c, double capSeconds);
    void ExpectInside(const Command& c, SceneObject& root);
    void Expect(const Command& c);
    void Call(const Command& c);
    // Calls the method now; false (and a failure) when it cannot.
    bool CallNow(const Command& c);
    void Print(const Command& c);
    void Pointer(const Command& c);
    void Drag(const Command& c);
    SceneObject* Select(const Command& c, const std::string& selector);

    World& world_;
    Script script_;
    std::ostream& out_;
    std::ostream& err_;
    int failures_ = 0;
    bool quit_ = false;
    bool lockstep_ = false;
    std::size_t next_ = 0;              // the next command to start
    const Command* current_ = nullptr;  // the command running, for failures found while stepping
    std::deque<Stage> stages_;          // what is left of the current command
    bool frameDue_ = false;             // a stage asked for a frame that has not run yet
    bool pauseDue_ = false;             // ... after the platform has had a turn
    // Lockstep's wait before the frame due: first for answers, then for background work.
    enum class Gate { Answers, Background, Open };
    Gate gate_ = Gate::Answers;
    std::optional<std::chrono::steady_clock::time_point> gateDeadline_;
    Vec2 last_{};  // where the pointer was last put
};

}  // namespace engine::automation
