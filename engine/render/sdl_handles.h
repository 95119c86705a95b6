#pragma once
// Owning pointers for SDL objects, so every one is freed exactly once, on every path.
// Internal to the render and input modules: the game never sees SDL.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <memory>
#include <string>

namespace engine::sdl {

struct Deleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};

template <class T>
using Ptr = std::unique_ptr<T, Deleter>;

// The bytes of a surface's pixels; 0 for none.
inline std::size_t PixelBytes(const SDL_Surface* s) {
    return s ? static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h) : 0;
}

// SDL's message for the last failure, for error texts.
inline std::string LastError() {
    const char* e = SDL_GetError();
    return e && *e ? e : "no reason given";
}

}  // namespace engine::sdl
