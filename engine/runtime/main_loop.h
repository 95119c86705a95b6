#pragma once
// The platform's main loop: how frames are driven and how the time between them is spent.
// Made first thing in RunApplication, before any thread starts, so a platform can set the
// process up (the desktop blocks SIGINT and SIGTERM there, to end cleanly between frames).
//
//   desktop (engine/runtime/desktop): a loop that runs FrameStep::Run at the frame rate and
//     sleeps in the window's event wait while the world is idle; ends on a stop signal.
//   web (engine/runtime/web): one FrameStep::Run per requestAnimationFrame callback while
//     frames are due; skips callbacks while idle until the wait has passed or input came.
#include <memory>

namespace engine {

class FrameStep;
namespace automation {
class ScriptRunner;
}

class MainLoop {
  public:
    virtual ~MainLoop() = default;
    // Drives `step` until the world asks to quit (or the platform ends the game); returns the
    // exit status. A platform whose loop outlives this call (the browser) keeps `step` and its
    // world alive itself and does not return until the game has ended.
    virtual int Run(FrameStep& step) = 0;
    // Drives a script (--script) to its end and returns its status, the same way: the desktop
    // runs it here in one go, the browser advances it once per animation frame so the page's
    // answers and syncs arrive between its frames.
    virtual int RunScript(automation::ScriptRunner& runner) = 0;
};

std::unique_ptr<MainLoop> MakePlatformMainLoop();

}  // namespace engine
