// The browser's main loop: one frame per requestAnimationFrame callback while frames are due.
// While the world is idle the callbacks are skipped (the tab draws nothing and costs next to
// nothing) until the idle time has passed, an input event is queued, or the page wakes the loop
// (an HTTP answer, a resize: Module.tulloAwake). When the world asks to quit the runtime exits
// with status 0 (the page's onExit). A script (--script) runs the same way, one of its frames
// per callback and none while it waits, so the page's fetch answers and IndexedDB syncs arrive
// between them; at its end the runtime exits with the script's status.
//
// The world and the step live in RunApplication's stack frame, which must outlast Run: Run
// hands control back to the browser by unwinding to it (emscripten_exit_with_live_runtime),
// and the unwinding moves the stack pointer back above that frame while leaving its memory as
// it is. So the stack pointer is put back to where Run had it, once, before the browser calls
// into the game again (every later call, from a frame or from SDL's event handlers, then runs
// below the frame that holds the world instead of over it).
#include <SDL.h>
#include <emscripten.h>

#include <chrono>
#include <cstdint>

#include "engine/automation/script_runner.h"
#include "engine/runtime/frame_step.h"
#include "engine/runtime/main_loop.h"

// clang-format off
// Whether something outside the game asked for a frame since the last call (Module.tulloAwake).
EM_JS(int, tullo_take_wake, (), {
    const woken = Module.tulloAwake ? 1 : 0;
    Module.tulloAwake = false;
    return woken;
});

// Calls frame(loop) (frame: a function's index in the table) from every animation frame, from the next one on, with the stack pointer
// kept at `stackTop` (see above).
EM_JS(void, tullo_start_frames, (int frame, void* loop, void* stackTop), {
    const tick = getWasmTableEntry(frame);
    // A microtask runs as soon as the unwinding is over, before any event can call in.
    Promise.resolve().then(() => stackRestore(stackTop));
    const step = () => {
        if (Module.tulloStopped) return;
        requestAnimationFrame(step);
        try {
            tick(loop);
        } catch (e) {
            if (e instanceof ExitStatus || e === "unwind") return;
            Module.tulloStopped = true;
            throw e;
        }
    };
    requestAnimationFrame(step);
});

EM_JS(void, tullo_stop_frames, (), { Module.tulloStopped = true; });

// Marks for the start-up benchmarks: the first frame is on the screen, and input is handled
// from it on (a frame handles the input that came before it).
EM_JS(void, tullo_mark_first_frame, (), {
    performance.mark("tullo-first-frame");
    performance.mark("tullo-interactive");
});
// clang-format on

namespace engine {

namespace {

class BrowserMainLoop : public MainLoop {
  public:
    int Run(FrameStep& step) override {
        step_ = &step;
        nextFrame_ = Clock::now();
        return StartFrames();
    }

    int RunScript(automation::ScriptRunner& runner) override {
        runner_ = &runner;
        return StartFrames();
    }

  private:
    using Clock = std::chrono::steady_clock;

    // Hands control to the browser, which calls Tick from every animation frame; never returns.
    [[noreturn]] int StartFrames() {
        // The stack pointer's place, give or take this function's own frame, aligned as the
        // stack must be.
        char here = 0;
        const auto top = reinterpret_cast<std::uintptr_t>(&here) & ~std::uintptr_t{15};
        void (*tick)(void*) = &BrowserMainLoop::Tick;
        tullo_start_frames(static_cast<int>(reinterpret_cast<std::uintptr_t>(tick)), this, reinterpret_cast<void*>(top));
        emscripten_exit_with_live_runtime();
    }

    static void Tick(void* self) {
        auto* loop = static_cast<BrowserMainLoop*>(self);
        if (loop->runner_)
            loop->ScriptFrame();
        else
            loop->Frame();
    }

    void ScriptFrame() {
        const automation::ScriptRunner::Progress progress = runner_->Advance();
        if (progress == automation::ScriptRunner::Progress::Stepped) MarkFirstFrame();
        if (progress == automation::ScriptRunner::Progress::Finished) {
            tullo_stop_frames();
            emscripten_force_exit(runner_->status());
        }
    }

    void MarkFirstFrame() {
        if (framed_) return;
        framed_ = true;
        tullo_mark_first_frame();
    }

    void Frame() {
        const bool woken = tullo_take_wake() != 0;
        const bool input = SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
        if (!woken && !input && Clock::now() < nextFrame_) return;
        if (input) step_->EventArrived();
        const FramePace pace = step_->Run();
        MarkFirstFrame();
        if (pace.quit || step_->QuitRequested()) {
            tullo_stop_frames();
            emscripten_force_exit(0);
        }
        nextFrame_ = Clock::now() + pace.idle;
    }

    FrameStep* step_ = nullptr;
    automation::ScriptRunner* runner_ = nullptr;
    bool framed_ = false;
    Clock::time_point nextFrame_{};
};

}  // namespace

std::unique_ptr<MainLoop> MakePlatformMainLoop() {
    return std::make_unique<BrowserMainLoop>();
}

}  // namespace engine
