// The desktop's main loop: frames at the frame rate while anything moves, and while the world
// is idle a sleep in the window's event wait (an event is handled at once) until the next
// delayed call or timed routine is due. SIGINT and SIGTERM end the game between frames, with
// the last frame's store commit done.
#include <signal.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "engine/automation/script_runner.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "engine/runtime/frame_step.h"
#include "engine/runtime/main_loop.h"

namespace engine {

namespace {

constexpr auto kSignalCheck = std::chrono::milliseconds(250);

// Blocks SIGINT and SIGTERM so the main loop can poll for them between frames: the game
// then ends cleanly, with the last frame's store commit done.
class TerminationSignals {
public:
    TerminationSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    ~TerminationSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool Arrived() { return WaitFor(std::chrono::microseconds(0)); }
    // Sleeps until a stop signal arrives (true) or the time passes (false); once one has
    // arrived, true at once ever after.
    bool WaitFor(std::chrono::microseconds wait) {
        if (arrived_) return true;
        const auto us = std::max<std::int64_t>(0, wait.count());
        timespec timeout{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000) * 1000};
        arrived_ = sigtimedwait(&set_, nullptr, &timeout) > 0;
        return arrived_;
    }

private:
    sigset_t set_{}, previous_{};
    bool arrived_ = false;
};

// Sleeps until `deadline`, an event in the window or a stop signal; true on an event.
bool SleepUntilEvent(Renderer* renderer, TerminationSignals& signals, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    for (;;) {
        const auto left = duration_cast<microseconds>(deadline - steady_clock::now());
        if (left <= microseconds(0)) return false;
        if (!renderer || renderer->headless()) {
            signals.WaitFor(left);  // nothing else can arrive headless
            return false;
        }
        const auto slice = std::min<microseconds>(left, kSignalCheck);
        if (renderer->WaitForEvent(static_cast<int>(ceil<milliseconds>(slice).count()))) return true;
        if (signals.Arrived()) return false;
    }
}

class DesktopMainLoop : public MainLoop {
public:
    DesktopMainLoop() {
        // Before any thread starts (sound, captures, name lookups), so that a stop signal is never
        // taken by one of them; and SDL must not install handlers of its own that turn a signal
        // into an event nobody reads when headless.
        setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
        signals_ = std::make_unique<TerminationSignals>();
    }

    int Run(FrameStep& step) override {
        using namespace std::chrono;
        Renderer* renderer = step.world().Find<Renderer>();
        auto next = steady_clock::now();
        while (!step.QuitRequested() && !signals_->Arrived()) {
            const FramePace pace = step.Run();
            if (pace.quit) break;
            next += FrameStep::kFrame;
            const auto now = steady_clock::now();
            if (next <= now) next = now;  // running late: don't try to catch up
            if (pace.idle <= microseconds(0)) {
                std::this_thread::sleep_until(next);
                continue;
            }
            // Never sooner than the frame rate allows, unless an event comes.
            const auto wake = std::max(next, now + pace.idle);
            if (SleepUntilEvent(renderer, *signals_, wake)) step.EventArrived();
            next = steady_clock::now();
        }
        return 0;
    }

    int RunScript(automation::ScriptRunner& runner) override { return runner.Run(); }

private:
    std::unique_ptr<TerminationSignals> signals_;
};

}  // namespace

std::unique_ptr<MainLoop> MakePlatformMainLoop() {
    return std::make_unique<DesktopMainLoop>();
}

}  // namespace engine
