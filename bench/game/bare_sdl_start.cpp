// The floor for the game's start-up: a bare SDL program that loads the same asset files
// (every picture under assets/ as a texture, every sound as a chunk), draws each picture
// once into a 540x960 frame, presents it and exits. bench/run times it with /usr/bin/time
// beside `tullo --headless` running a one-line `quit` script.
//
//   bare_sdl_start [ASSETS_DIR]     (default: the source tree's assets folder)
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SdlSession {
    bool ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) == 0;
    ~SdlSession() { SDL_Quit(); }
};
struct AudioSession {
    bool ok = Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
    ~AudioSession() {
        if (ok) Mix_CloseAudio();
    }
};
struct DestroyWindow {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct DestroyRenderer {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct DestroyTexture {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct FreeChunk {
    void operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
};

bool HasExtension(const std::filesystem::path& p, const char* ext) { return p.extension() == ext; }

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path assets = argc > 1 ? argv[1] : TULLO_BENCH_ASSETS_DIR;
    std::vector<std::filesystem::path> pictures, sounds;
    for (const auto& e : std::filesystem::recursive_directory_iterator(assets)) {
        if (!e.is_regular_file()) continue;
        const auto& p = e.path();
        if (HasExtension(p, ".svg") || HasExtension(p, ".png") || HasExtension(p, ".jpg")) pictures.push_back(p);
        if (HasExtension(p, ".ogg") || HasExtension(p, ".wav")) sounds.push_back(p);
    }
    std::sort(pictures.begin(), pictures.end());
    std::sort(sounds.begin(), sounds.end());

    SdlSession sdl;
    if (!sdl.ok) {
        std::fprintf(stderr, "bare_sdl_start: SDL_Init failed: %s (set SDL_VIDEODRIVER=offscreen headless)\n", SDL_GetError());
        return 1;
    }
    std::unique_ptr<SDL_Window, DestroyWindow> window(
        SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 540, 960, SDL_WINDOW_HIDDEN));
    if (!window) {
        std::fprintf(stderr, "bare_sdl_start: no window: %s\n", SDL_GetError());
        return 1;
    }
    std::unique_ptr<SDL_Renderer, DestroyRenderer> renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer) {
        std::fprintf(stderr, "bare_sdl_start: no renderer: %s\n", SDL_GetError());
        return 1;
    }
    AudioSession audio;

    std::vector<std::unique_ptr<SDL_Texture, DestroyTexture>> textures;
    for (const auto& p : pictures) {
        SDL_Surface* s = IMG_Load(p.string().c_str());
        if (!s) {
            std::fprintf(stderr, "bare_sdl_start: %s: %s\n", p.string().c_str(), IMG_GetError());
            continue;
        }
        textures.emplace_back(SDL_CreateTextureFromSurface(renderer.get(), s));
        SDL_FreeSurface(s);
    }
    std::vector<std::unique_ptr<Mix_Chunk, FreeChunk>> chunks;
    for (const auto& p : sounds) {
        if (!audio.ok) break;  // no sound device (run with SDL_AUDIODRIVER=dummy headless)
        chunks.emplace_back(Mix_LoadWAV(p.string().c_str()));
    }

    SDL_SetRenderDrawColor(renderer.get(), 255, 255, 255, 255);
    SDL_RenderClear(renderer.get());
    for (const auto& t : textures)
        if (t) SDL_RenderCopy(renderer.get(), t.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer.get());
    std::printf("bare_sdl_start: %zu pictures, %zu sounds, audio %s\n", textures.size(), chunks.size(),
                audio.ok ? "on" : "off");
    return 0;
}
