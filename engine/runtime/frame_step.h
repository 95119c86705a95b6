#pragma once
// One turn of the main loop, the same on every platform: runs a frame of the world and says
// when the next one is needed. The platform's MainLoop (main_loop.h) decides how to wait for
// it: the desktop sleeps in the window's event wait, the browser runs a frame from a
// requestAnimationFrame callback once the wait has passed or an input event came.
#include <chrono>
#include <cstdint>

namespace engine {

class Renderer;
class World;

struct FramePace {
    // The world asked to end (Application.Quit): run no more frames.
    bool quit = false;
    // 0: the next frame is due at the frame rate. Otherwise nothing can change for this long
    // unless an input event arrives (then call FrameStep::EventArrived and run a frame at once);
    // the loop still waits at least until the frame rate's next slot.
    std::chrono::microseconds idle{0};
};

class FrameStep {
  public:
    static constexpr std::chrono::microseconds kFrame{16667};
    // The longest wait with nothing due at all: a safety net for anything that changes without
    // an event or a timer (and, on the desktop, for stop signals in a window).
    static constexpr std::chrono::milliseconds kLongestIdle{1000};
    // Frames run at the frame rate after an event (or the start), whether they draw or not:
    // behaviours may answer an input a frame later.
    static constexpr int kFramesAfterEvent = 2;

    explicit FrameStep(World& world);

    // Runs one frame. On a fixed clock (--fixed-dt) every frame is due at the frame rate.
    FramePace Run();
    // An input event arrived while the loop waited: the next frames run at the frame rate.
    void EventArrived() { eagerFrames_ = kFramesAfterEvent; }
    bool QuitRequested() const;

    World& world() { return world_; }

  private:
    World& world_;
    Renderer* renderer_;
    int eagerFrames_ = kFramesAfterEvent;
};

}  // namespace engine
