// The floor for the game's start-up: the least a program must do to show the game's first
// frame. It reads every SVG file of the game's art, takes each one's size from its attributes,
// rasterises only the pictures the first frame shows, at the size that frame draws them (a
// first start at 540x960), opens the two label fonts, reads the header of every sound file,
// draws the pictures into a 540x960 frame, presents it and exits. bench/run times it with
// /usr/bin/time beside `tullo --headless` running a one-frame script.
//
//   bare_sdl_start [ASSETS_DIR]     (default: the source tree's assets folder)
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/svg_size.h"

namespace {

// What the game's first frame draws (assets/scenes/game.json on a first start at 540x960):
// each picture and the width it is rasterised at. The game's renderer lists the same when its
// SVG rasterisations are logged; update this when the first screen changes.
const std::pair<const char*, int> kFirstFrame[] = {
    {"art/backgrounds/bg_default.svg", 540}, {"art/character/outline.svg", 333}, {"art/ui/panel_bottom.svg", 540},
    {"art/ui/btn_animate.svg", 75},          {"art/character/parts/leftleg.svg", 83}, {"art/character/parts/rightleg.svg", 83},
};
const char* kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

struct SdlSession {
    bool ok = SDL_Init(SDL_INIT_VIDEO) == 0 && TTF_Init() == 0;
    ~SdlSession() {
        TTF_Quit();
        SDL_Quit();
    }
};
struct Free {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
    void operator()(SNDFILE* f) const { sf_close(f); }
};
template <class T>
using Ptr = std::unique_ptr<T, Free>;

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path assets = argc > 1 ? argv[1] : TULLO_BENCH_ASSETS_DIR;
    std::vector<std::filesystem::path> svgs, sounds;
    for (const auto& e : std::filesystem::recursive_directory_iterator(assets)) {
        if (!e.is_regular_file()) continue;
        const auto& p = e.path();
        const auto rel = std::filesystem::relative(p, assets).string();
        if (p.extension() == ".svg" && rel.starts_with("art/")) svgs.push_back(p);
        if (p.extension() == ".ogg" || p.extension() == ".wav") sounds.push_back(p);
    }

    SdlSession sdl;
    if (!sdl.ok) {
        std::fprintf(stderr, "bare_sdl_start: SDL_Init failed: %s (set SDL_VIDEODRIVER=offscreen headless)\n", SDL_GetError());
        return 1;
    }
    Ptr<SDL_Window> window(SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 540, 960, SDL_WINDOW_HIDDEN));
    Ptr<SDL_Renderer> renderer(window ? SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE) : nullptr);
    if (!renderer) {
        std::fprintf(stderr, "bare_sdl_start: no window or renderer: %s\n", SDL_GetError());
        return 1;
    }

    // Every document read and measured; only the first frame's rasterised.
    std::map<std::string, std::string> docs;
    int measured = 0;
    for (const auto& p : svgs) {
        std::string doc = ReadFile(p);
        if (engine::ReadSvgSize(doc)) ++measured;
        docs.emplace(std::filesystem::relative(p, assets).string(), std::move(doc));
    }
    std::vector<Ptr<SDL_Texture>> textures;
    for (const auto& [name, width] : kFirstFrame) {
        const std::string& doc = docs[name];
        SDL_RWops* rw = SDL_RWFromConstMem(doc.data(), static_cast<int>(doc.size()));
        Ptr<SDL_Surface> s(rw ? IMG_LoadSizedSVG_RW(rw, width, 0) : nullptr);
        if (rw) SDL_RWclose(rw);
        if (!s) {
            std::fprintf(stderr, "bare_sdl_start: %s: %s\n", name, IMG_GetError());
            continue;
        }
        textures.emplace_back(SDL_CreateTextureFromSurface(renderer.get(), s.get()));
    }
    std::vector<Ptr<TTF_Font>> fonts;
    for (const char* f : kFonts) fonts.emplace_back(TTF_OpenFont(f, 32));
    int soundHeaders = 0;
    for (const auto& p : sounds) {
        SF_INFO info{};
        Ptr<SNDFILE> f(sf_open(p.c_str(), SFM_READ, &info));
        if (f && info.samplerate > 0) ++soundHeaders;
    }

    SDL_SetRenderDrawColor(renderer.get(), 255, 255, 255, 255);
    SDL_RenderClear(renderer.get());
    for (const auto& t : textures) {
        int w = 0, h = 0;
        if (!t || SDL_QueryTexture(t.get(), nullptr, nullptr, &w, &h) != 0) continue;
        const SDL_Rect dst{0, 0, w, h};
        SDL_RenderCopy(renderer.get(), t.get(), nullptr, &dst);
    }
    SDL_RenderPresent(renderer.get());
    std::printf("bare_sdl_start: %zu SVG files (%d measured), %zu rasterised, %zu fonts, %d sound headers\n", docs.size(), measured,
                textures.size(), fonts.size(), soundHeaders);
    return 0;
}
