#pragma once
// Where frames are drawn: the platform's window (or, headless, a frame in memory) with an SDL
// renderer, its size in drawable pixels against the window's logical size (the pixel ratio),
// and the wait for its next event. The renderer above it is the same on every platform; each
// platform's implementation lives in its own folder (desktop: a resizable SDL window, or
// headless SDL's offscreen driver with the software renderer). Internal to the renderer.
#include <memory>
#include <string>

#include "engine/render/sdl_handles.h"

namespace engine {

struct DisplaySetup {
    bool headless = true;
    int width = 540, height = 960;  // logical pixels
    std::string title;
};

// Drawable pixels per logical window pixel, across and down (2 on a screen of double density).
struct PixelRatio {
    float x = 1, y = 1;
};

class Display {
public:
    virtual ~Display() = default;

    virtual bool headless() const = 0;
    virtual SDL_Renderer* renderer() const = 0;
    // The window for input events; nullptr when there is none (headless).
    virtual SDL_Window* window() const = 0;
    // The frame's size in drawable pixels.
    virtual void OutputSize(int& width, int& height) const = 0;
    virtual PixelRatio pixelRatio() const = 0;
    // Blocks until the window has an event waiting (left queued for the input module) or
    // `timeoutMs` passed; true when an event is waiting. Without a window: false at once.
    virtual bool WaitForEvent(int timeoutMs) = 0;
    // What draws ("offscreen/software", "x11/opengl"), for the log.
    virtual std::string Describe() const = 0;
    // Lives exactly as long as the SDL renderer: textures made by it check this before freeing.
    virtual const std::shared_ptr<const void>& token() const = 0;
};

// The platform's display. Throws std::runtime_error saying what failed and what to try.
std::unique_ptr<Display> MakePlatformDisplay(const DisplaySetup& setup);

}  // namespace engine
