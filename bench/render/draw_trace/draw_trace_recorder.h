#pragma once
// Records the SDL drawing calls of frames into a DrawTrace: a decorator around the renderer's
// DrawCalls that notes each call with SDL's state for it, then passes it on. TraceFrame
// installs one around a renderer for one frame drawn in full, TraceFrames for frames as the
// game draws them (in full or in parts).
#include <SDL.h>

#include <functional>
#include <unordered_map>
#include <vector>

#include "bench/render/draw_trace/draw_trace.h"
#include "engine/render/draw_calls.h"

namespace engine {
class Renderer;
}

namespace bench {

class DrawTraceRecorder final : public engine::DrawCalls {
public:
    DrawTraceRecorder(engine::DrawCalls& inner, int frameWidth, int frameHeight);

    void Clear(SDL_Renderer* r) override;
    void Fill(SDL_Renderer* r, const SDL_FRect& rect) override;
    void Clip(SDL_Renderer* r, const SDL_Rect* rect) override;
    void Copy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& dst, float angle, const SDL_FPoint* centre,
              SDL_RendererFlip flip) override;
    // Ends a frame in the trace; the textures it drew first are read back now, while they are
    // sure to exist.
    void FrameDrawn(SDL_Renderer* r, const SDL_Rect* parts, int count) override;

    // Reads back the pixels of every texture copied, leaving the frame's target as the render
    // target again, and hands over the trace. Throws std::runtime_error when a texture cannot
    // be read.
    DrawTrace Finish();

private:
    // The first call names the renderer and, as its render target, the frame.
    void Seen(SDL_Renderer* r);
    // Reads back the textures not read yet.
    void ReadTextures();

    engine::DrawCalls& inner_;
    DrawTrace trace_;
    SDL_Renderer* renderer_ = nullptr;  // seen with the first call
    SDL_Texture* target_ = nullptr;     // the frame drawn into
    std::unordered_map<SDL_Texture*, int> index_;
    std::vector<SDL_Texture*> textures_;
};

// Draws the renderer's frame again now, in full, with a recorder around its drawing calls, and
// returns every SDL drawing call it made with the pixels of every texture it copied. Throws
// std::runtime_error when a texture cannot be read back.
DrawTrace TraceFrame(engine::Renderer& renderer);
// The next `frames` frames the renderer draws as `step` has it draw them (a world's Step: a
// frame drawn again only where it changed is traced so), after one drawn in full.
DrawTrace TraceFrames(engine::Renderer& renderer, int frames, const std::function<void()>& step);

}  // namespace bench
