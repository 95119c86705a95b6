// The floor for a frame in a real window: plain SDL (run it under Xvfb, as bench/run does, with
// SDL_RENDER_DRIVER naming the renderer), a 540x960 window, paced at 60 frames a second, every
// frame timed as the game times its frames. Two ways of putting a frame on screen:
//
//   present  a 540x960 picture drawn into the window, then presented: the least any frame costs
//   target   the picture drawn into a 540x960 render target first, then that target drawn into
//            the window and presented: the game's own way (it draws every frame into a target
//            it keeps, so a frame can be read back and left as it is when nothing changed)
//
//   replay   with --trace=FILE: a game frame's drawing (a draw trace, tullo_idle_bench STATE
//            --draw-trace=FILE) replayed in full into a target, drawn into the window and
//            presented: what SDL alone takes for the game's frame
//
//   bare_sdl_present [FRAMES] [--trace=FILE]    (600 frames each by default)
//
// Output: one line per way, "WAY frames=N max_ms=M p99_ms=P median_ms=D".
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/render/draw_trace/draw_trace_player.h"

namespace {

constexpr int kWidth = 540, kHeight = 960;

struct Timed {
    double max, p99, median;
};

using Clock = std::chrono::steady_clock;

Timed Summary(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const std::size_t p99 = std::min(ms.size() - 1, static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(ms.size()))) - 1);
    return {ms.back(), ms[p99], ms[ms.size() / 2]};
}

// Runs `frame` that many times at 60 a second, timing each.
template <class Frame>
Timed Paced(int frames, Frame frame) {
    constexpr auto kFrame = std::chrono::microseconds(16667);
    std::vector<double> ms;
    auto next = Clock::now();
    for (int i = 0; i < frames; ++i) {
        const auto t0 = Clock::now();
        SDL_PumpEvents();
        frame();
        const auto t1 = Clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        next += kFrame;
        if (next < t1) next = t1;
        std::this_thread::sleep_until(next);
    }
    return Summary(std::move(ms));
}

void Print(const char* way, int frames, const Timed& t) {
    std::printf("%s frames=%d max_ms=%.2f p99_ms=%.2f median_ms=%.2f\n", way, frames, t.max, t.p99, t.median);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 600;
    std::string trace;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--trace=", 0) == 0)
            trace = arg.substr(8);
        else
            frames = std::max(1, std::stoi(arg));
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_sdl_present: cannot start SDL's video (%s); run it under xvfb-run\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight, SDL_WINDOW_SHOWN);
    SDL_Renderer* r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE) : nullptr;
    if (!r) {
        std::fprintf(stderr, "bare_sdl_present: cannot open a window with a renderer: %s\n", SDL_GetError());
        return 1;
    }
    // A picture with something in every pixel (a gradient), uploaded once.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] =
                0xff000000u | static_cast<std::uint32_t>(x * 255 / kWidth) << 16 | static_cast<std::uint32_t>(y * 255 / kHeight) << 8 | 0x60u;
    SDL_Texture* picture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kWidth, kHeight);
    SDL_Texture* target = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
    if (!picture || !target || SDL_UpdateTexture(picture, nullptr, pixels.data(), kWidth * 4) != 0) {
        std::fprintf(stderr, "bare_sdl_present: cannot make the frame's textures: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    std::fprintf(stderr, "bare_sdl_present: %s renderer\n", info.name ? info.name : "?");

    for (const bool viaTarget : {false, true}) {
        Print(viaTarget ? "target" : "present", frames, Paced(frames, [&] {
                  if (viaTarget) {
                      SDL_SetRenderTarget(r, target);
                      SDL_RenderCopy(r, picture, nullptr, nullptr);
                      SDL_SetRenderTarget(r, nullptr);
                  }
                  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
                  SDL_RenderClear(r);
                  SDL_RenderCopy(r, viaTarget ? target : picture, nullptr, nullptr);
                  SDL_RenderPresent(r);
              }));
    }
    SDL_DestroyTexture(target);
    SDL_DestroyTexture(picture);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(window);
    if (!trace.empty()) {
        try {
            // The player opens its own window and renderer, of the trace's frame size.
            bench::DrawTracePlayer player(bench::DrawTrace::Load(trace), true);
            Print("replay", frames, Paced(frames, [&] {
                      player.Draw();
                      player.Present();
                  }));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bare_sdl_present: cannot replay %s: %s\n", trace.c_str(), e.what());
            SDL_Quit();
            return 1;
        }
    }
    SDL_Quit();
    return 0;
}
