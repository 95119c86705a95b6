#include "engine/render/display.h"

#include <stdexcept>

namespace engine {

Display::Video::Video(bool headless) {
    if (headless) {
        // No display, no GPU: SDL's offscreen driver, its framebuffer in plain memory.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    const int failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (headless) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (failed != 0) {
        const std::string why = sdl::LastError();
        throw std::runtime_error(headless ? "cannot start SDL's offscreen video driver: " + why
                                          : "cannot open a window (" + why +
                                                "); check DISPLAY (or WAYLAND_DISPLAY), or run with --headless");
    }
}

Display::Video::~Video() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last user of SDL also lets it free what it keeps for the whole process (its D-Bus
    // connection, hints); while sound or another display still runs, SDL stays up for them.
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

Display::Display(bool headless, int width, int height, const std::string& title) : headless_(headless), video_(headless) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("the frame size must be positive, not " + std::to_string(width) + "x" + std::to_string(height));
#ifdef __EMSCRIPTEN__
    // The page sizes the canvas (the whole screen); SDL follows it at the device pixel ratio.
    const Uint32 flags = headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#else
    const Uint32 flags = headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE;
#endif
    window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags));
    if (!window_) throw std::runtime_error("cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " window: " + sdl::LastError());
    if (!headless) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE));
    // Headless always, and windowed when there is no GPU renderer: the software one.
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE));
    if (!renderer_) throw std::runtime_error("cannot create an SDL renderer: " + sdl::LastError());
    token_ = std::make_shared<char>(0);
}

Display::~Display() {
    token_.reset();
    renderer_.reset();
    window_.reset();
}

void Display::OutputSize(int& width, int& height) const {
    if (SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0 || width <= 0 || height <= 0)
        SDL_GetWindowSize(window_.get(), &width, &height);
}

std::string Display::Describe() const {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_.get(), &info);
    const char* driver = SDL_GetCurrentVideoDriver();
    return std::string(driver ? driver : "?") + "/" + (info.name ? info.name : "?");
}

}  // namespace engine
