#pragma once
// The SDL calls that put a frame's pixels down (clear, fill, clip, copy), behind one small
// interface: the renderer makes them through SdlDrawCalls, and a benchmark can put a decorator
// in between (one that records them and passes them on) without the drawing code knowing.
// Each call is made with SDL's state (draw colour, blend modes, texture modulation) as set for it.
#include "engine/render/sdl_handles.h"

namespace engine {

class DrawCalls {
public:
    virtual ~DrawCalls() = default;
    virtual void Clear(SDL_Renderer* r) = 0;
    virtual void Fill(SDL_Renderer* r, const SDL_FRect& rect) = 0;
    // nullptr: no clipping.
    virtual void Clip(SDL_Renderer* r, const SDL_Rect* rect) = 0;
    // `src` nullptr: the whole texture. Rotated (about `centre`, nullptr: the middle) or
    // flipped copies take SDL's slower path; the others its plain copy.
    virtual void Copy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& dst, float angle, const SDL_FPoint* centre,
                      SDL_RendererFlip flip) = 0;
    // A frame is drawn, before it is shown: in full (`parts` nullptr) or only in those `count`
    // rectangles, the rest kept from the frame before.
    virtual void FrameDrawn(SDL_Renderer* r, const SDL_Rect* parts, int count) {
        (void)r, (void)parts, (void)count;
    }
};

// Straight to SDL.
class SdlDrawCalls final : public DrawCalls {
public:
    void Clear(SDL_Renderer* r) override { SDL_RenderClear(r); }
    void Fill(SDL_Renderer* r, const SDL_FRect& rect) override { SDL_RenderFillRectF(r, &rect); }
    void Clip(SDL_Renderer* r, const SDL_Rect* rect) override { SDL_RenderSetClipRect(r, rect); }
    void Copy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& dst, float angle, const SDL_FPoint* centre,
              SDL_RendererFlip flip) override {
        if (angle == 0 && flip == SDL_FLIP_NONE)
            SDL_RenderCopyF(r, t, src, &dst);
        else
            SDL_RenderCopyExF(r, t, src, &dst, angle, centre, flip);
    }
};

}  // namespace engine
