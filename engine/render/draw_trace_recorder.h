#pragma once
// Records the SDL drawing calls of one frame into a DrawTrace. Internal to the renderer.
#include <SDL.h>

#include <unordered_map>

#include "engine/render/draw_trace.h"

namespace engine {

class DrawTraceRecorder {
public:
    DrawTraceRecorder(int frameWidth, int frameHeight);

    // Each is called just before the renderer makes the same call, with SDL's state (draw
    // colour, blend modes, texture modulation) as that call will use it.
    void Clear(SDL_Renderer* r);
    void Fill(SDL_Renderer* r, const SDL_FRect& rect);
    void Clip(const SDL_Rect* rect);
    void Copy(SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& dst, float angle, const SDL_FPoint* centre,
              SDL_RendererFlip flip, bool ex);

    // Reads back the pixels of every texture copied, leaving `target` as the render target
    // again, and hands over the trace. Throws std::runtime_error when a texture cannot be read.
    DrawTrace Finish(SDL_Renderer* r, SDL_Texture* target);

private:
    DrawTrace trace_;
    std::unordered_map<SDL_Texture*, int> index_;
    std::vector<SDL_Texture*> textures_;
};

}  // namespace engine
