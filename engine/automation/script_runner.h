#pragma once
// Runs an automation script against a live world, frame by frame, through the real
// input path. Failed expectations are printed with the script's line and counted; the
// script goes on, and the exit status tells whether every expectation held.
#include <iosfwd>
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
    // `out` receives what `print` shows; `err` what failed.
    ScriptRunner(World& world, Script script, std::ostream& out, std::ostream& err);
    // 0 when every expectation held, 1 otherwise.
    int Run();
    int failures() const { return failures_; }

private:
    void Execute(const Command& c);
    void Fail(const Command& c, const std::string& message);
    // One frame of the world (in lockstep, once the requests in flight have their answers).
    void Step();
    void RunFrames(long long n);
    void RunSeconds(double seconds);
    void UntilIdle(const Command& c, double capSeconds);
    void ExpectInside(const Command& c, SceneObject& root);
    void Expect(const Command& c);
    void Call(const Command& c);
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
    const Command* current_ = nullptr;  // the command running, for failures found while stepping
    bool pointerDown_ = false;
    Vec2 last_{};  // where the pointer was last put
};

}  // namespace engine::automation
