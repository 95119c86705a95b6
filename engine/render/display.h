#pragma once
// Where frames are drawn: a resizable desktop window with SDL's renderer, or, headless, an
// offscreen window (SDL's "offscreen" video driver) with the software renderer and no display
// or GPU at all. Everything above this class is the same in both. Internal to the renderer.
#include <memory>
#include <string>

#include "engine/render/sdl_handles.h"

namespace engine {

class Display {
public:
    // Throws std::runtime_error saying what failed and what to try (no display: --headless).
    Display(bool headless, int width, int height, const std::string& title);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool headless() const { return headless_; }
    SDL_Renderer* renderer() const { return renderer_.get(); }
    SDL_Window* window() const { return window_.get(); }
    // The frame's size in pixels.
    void OutputSize(int& width, int& height) const;
    // Lives exactly as long as the SDL renderer: textures made by it check this before freeing.
    const std::shared_ptr<const void>& token() const { return token_; }
    // What SDL drives ("offscreen/software", "x11/opengl"), for the log.
    std::string Describe() const;

private:
    // SDL's video subsystem, counted by SDL, so several displays (or other modules) can share it.
    struct Video {
        explicit Video(bool headless);
        ~Video();
        Video(const Video&) = delete;
        Video& operator=(const Video&) = delete;
    };

    bool headless_;
    Video video_;
    sdl::Ptr<SDL_Window> window_;
    sdl::Ptr<SDL_Renderer> renderer_;
    std::shared_ptr<const void> token_;
};

}  // namespace engine
