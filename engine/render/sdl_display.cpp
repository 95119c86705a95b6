// An SDL display: a window with SDL's renderer (accelerated where SDL has one, else software),
// or, headless, an offscreen window (SDL's "offscreen" video driver) with the software renderer
// and no display or GPU at all. The desktop and the browser (whose window is the page's canvas)
// differ only in the window's flags.
#include "engine/render/sdl_display.h"

#include <cstring>
#include <stdexcept>

namespace engine {

namespace {

// SDL's video subsystem, counted by SDL, so several displays (or other modules) can share it.
struct Video {
    explicit Video(bool headless) {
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
    ~Video() {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last user of SDL also lets it free what it keeps for the whole process (its D-Bus
        // connection, hints); while sound or another display still runs, SDL stays up for them.
        if (SDL_WasInit(0) == 0) SDL_Quit();
    }
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;
};

class SdlDisplay final : public Display {
public:
    SdlDisplay(const DisplaySetup& setup, Uint32 windowFlags) : headless_(setup.headless), video_(setup.headless) {
        const int width = setup.width, height = setup.height;
        if (width <= 0 || height <= 0)
            throw std::invalid_argument("the frame size must be positive, not " + std::to_string(width) + "x" + std::to_string(height));
        const Uint32 flags = headless_ ? Uint32{SDL_WINDOW_HIDDEN} : windowFlags;
        window_.reset(SDL_CreateWindow(setup.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags));
        if (!window_)
            throw std::runtime_error("cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " window: " + sdl::LastError());
        if (!headless_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE));
        // Headless always, and windowed when there is no GPU renderer: the software one.
        if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE));
        if (!renderer_) throw std::runtime_error("cannot create an SDL renderer: " + sdl::LastError());
        token_ = std::make_shared<char>(0);
    }

    ~SdlDisplay() override {
        token_.reset();
        renderer_.reset();
        window_.reset();
    }

    bool headless() const override { return headless_; }
    SDL_Renderer* renderer() const override { return renderer_.get(); }
    SDL_Window* window() const override { return headless_ ? nullptr : window_.get(); }
    const std::shared_ptr<const void>& token() const override { return token_; }

    void OutputSize(int& width, int& height) const override {
        if (SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0 || width <= 0 || height <= 0)
            SDL_GetWindowSize(window_.get(), &width, &height);
    }

    PixelRatio pixelRatio() const override {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window_.get(), &ww, &wh);
        OutputSize(dw, dh);
        if (ww <= 0 || wh <= 0 || dw <= 0 || dh <= 0) return {};
        return {static_cast<float>(dw) / static_cast<float>(ww), static_cast<float>(dh) / static_cast<float>(wh)};
    }

    bool WaitForEvent(int timeoutMs) override {
        if (headless_ || timeoutMs <= 0) return false;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
            // These drivers cannot block on events (SDL would poll them every millisecond) and
            // have no input of their own: look once, then sleep.
            SDL_PumpEvents();
            if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
            SDL_Delay(static_cast<Uint32>(timeoutMs));
            return false;
        }
        // With no event structure SDL only looks: the event stays queued for the input module.
        return SDL_WaitEventTimeout(nullptr, timeoutMs) == 1;
    }

    std::string Describe() const override {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_.get(), &info);
        const char* driver = SDL_GetCurrentVideoDriver();
        return std::string(driver ? driver : "?") + "/" + (info.name ? info.name : "?");
    }

private:
    bool headless_;
    Video video_;
    sdl::Ptr<SDL_Window> window_;
    sdl::Ptr<SDL_Renderer> renderer_;
    std::shared_ptr<const void> token_;
};

}  // namespace

std::unique_ptr<Display> MakeSdlDisplay(const DisplaySetup& setup, Uint32 windowFlags) {
    return std::make_unique<SdlDisplay>(setup, windowFlags);
}

}  // namespace engine
