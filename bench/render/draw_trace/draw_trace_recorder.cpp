/*
 * Turns each drawing call into one op, together with the SDL state it depends on, and then
 * forwards it to the wrapped object. Copy numbers a texture when it first sees it; ReadTextures,
 * run at every frame end and again in Finish, fetches the pixels for numbers not yet read, so
 * textures_ and trace_.textures agree by index. TraceFrames puts a recorder into a renderer, has
 * one full frame drawn, calls step for the others and returns the finished trace.
 */
#include "bench/render/draw_trace/draw_trace_recorder.h"

#include <stdexcept>
#include <string>

#include "engine/render/renderer.h"
#include "engine/render/sdl_handles.h"

namespace bench {

namespace sdl = engine::sdl;

// Holds inner by reference without owning it, so inner must outlive the recorder.
DrawTraceRecorder::DrawTraceRecorder(engine::DrawCalls& inner, int frameWidth, int frameHeight) : inner_(inner) {
    trace_.frameWidth = frameWidth;
    trace_.frameHeight = frameHeight;
}

void DrawTraceRecorder::Seen(SDL_Renderer* r) {
    if (renderer_) return;
    renderer_ = r;
    // Taken before anything is read back, as ReadTextures switches targets; null stands for the
    // window itself.
    target_ = SDL_GetRenderTarget(r);
}

void DrawTraceRecorder::Clear(SDL_Renderer* r) {
    Seen(r);
    DrawTrace::Op op;
    op.kind = DrawTrace::Kind::Clear;
    // The colour is no argument of the call but state of the renderer, so it is read before
    // forwarding, while it is still what the caller set.
    SDL_GetRenderDrawColor(r, &op.r, &op.g, &op.b, &op.a);
    trace_.ops.push_back(op);
    inner_.Clear(r);
}

void DrawTraceRecorder::Fill(SDL_Renderer* r, const SDL_FRect& rect) {
    Seen(r);
    DrawTrace::Op op;
    op.kind = DrawTrace::Kind::Fill;
    SDL_GetRenderDrawColor(r, &op.r, &op.g, &op.b, &op.a);
    // Gives a defined value should the query fail.
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(r, &blend);
    op.blendMode = static_cast<std::int32_t>(blend);
    op.x = rect.x, op.y = rect.y, op.w = rect.w, op.h = rect.h;
    trace_.ops.push_back(op);
    inner_.Fill(r, rect);
}

void DrawTraceRecorder::Clip(SDL_Renderer* r, const SDL_Rect* rect) {
    Seen(r);
    DrawTrace::Op op;
    op.kind = DrawTrace::Kind::Clip;
    // A null rectangle turns clipping off, which playback must repeat, so it is recorded as an op
    // too.
    op.hasClip = rect != nullptr;
    if (rect) op.sx = rect->x, op.sy = rect->y, op.sw = rect->w, op.sh = rect->h;
    trace_.ops.push_back(op);
    inner_.Clip(r, rect);
}

void DrawTraceRecorder::Copy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& dst, float angle,
                             const SDL_FPoint* centre, SDL_RendererFlip flip) {
    Seen(r);
    // The first texture gets 0, the next new one 1; copying the first again finds 0 and adds
    // nothing.
    auto [it, added] = index_.try_emplace(t, static_cast<int>(textures_.size()));
    if (added) textures_.push_back(t);
    DrawTrace::Op op;
    op.kind = DrawTrace::Kind::Copy;
    op.texture = it->second;
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(t, &blend);
    op.blendMode = static_cast<std::int32_t>(blend);
    SDL_GetTextureColorMod(t, &op.r, &op.g, &op.b);
    SDL_GetTextureAlphaMod(t, &op.a);
    op.hasSrc = src != nullptr;
    if (src) op.sx = src->x, op.sy = src->y, op.sw = src->w, op.sh = src->h;
    op.x = dst.x, op.y = dst.y, op.w = dst.w, op.h = dst.h;
    // Playback uses the plain copy when this is false, and then ignores angle, centre and flip: a
    // centre given with angle 0 and no flip is recorded but has no effect.
    op.ex = angle != 0 || flip != SDL_FLIP_NONE;
    op.angle = angle;
    op.hasCentre = centre != nullptr;
    if (centre) op.centreX = centre->x, op.centreY = centre->y;
    op.flip = static_cast<std::int32_t>(flip);
    trace_.ops.push_back(op);
    inner_.Copy(r, t, src, dst, angle, centre, flip);
}

void DrawTraceRecorder::FrameDrawn(SDL_Renderer* r, const SDL_Rect* parts, int count) {
    Seen(r);
    DrawTrace::Op op;
    op.kind = DrawTrace::Kind::Shown;
    // Null parts mean the whole frame: one Shown op without a rectangle. Three parts give three
    // Shown ops in a row, which the player takes as one frame end. An empty list adds no op, so
    // the player joins these ops to the next frame.
    if (!parts) trace_.ops.push_back(op);
    for (int i = 0; parts && i < count; ++i) {
        op.hasClip = true;
        op.sx = parts[i].x, op.sy = parts[i].y, op.sw = parts[i].w, op.sh = parts[i].h;
        trace_.ops.push_back(op);
    }
    inner_.FrameDrawn(r, parts, count);
    ReadTextures();
}

void DrawTraceRecorder::ReadTextures() {
    SDL_Renderer* r = renderer_;
    // A texture's pixels come back by copying it, unblended and unmodulated, onto a target of
    // its own size and reading that: SDL has no read-back for static textures.
    SDL_Texture* const wasTarget = SDL_GetRenderTarget(r);
    // Starts after the textures already read, so each is read once, however many frames copy it.
    for (std::size_t i = trace_.textures.size(); i < textures_.size(); ++i) {
        SDL_Texture* t = textures_[i];
        int w = 0, h = 0;
        Uint32 format = 0;
        SDL_QueryTexture(t, &format, nullptr, &w, &h);
        DrawTrace::Texture out;
        out.format = format;
        out.width = w;
        out.height = h;
        // Kept for two uses: the trace stores it, and the texture gets it back after the read.
        SDL_BlendMode blend = SDL_BLENDMODE_NONE;
        SDL_GetTextureBlendMode(t, &blend);
        out.blendMode = static_cast<int>(blend);
        SDL_ScaleMode scale = SDL_ScaleModeLinear;
        SDL_GetTextureScaleMode(t, &scale);
        out.linear = scale != SDL_ScaleModeNearest;
        Uint8 cr = 255, cg = 255, cb = 255, ca = 255;
        SDL_GetTextureColorMod(t, &cr, &cg, &cb);
        SDL_GetTextureAlphaMod(t, &ca);
        sdl::Ptr<SDL_Texture> scratch(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h));
        if (!scratch) throw std::runtime_error("cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " target to read a texture: " + sdl::LastError());
        SDL_SetRenderTarget(r, scratch.get());
        // A clip would cut the copy and leave part of the texture unread.
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_RenderClear(r);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
        SDL_RenderCopy(r, t, nullptr, nullptr);
        // Widened before multiplying, so a large texture cannot overflow int; 100 x 50 needs 20000
        // bytes.
        out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        // The result is only kept here and checked below, so the caller's texture has its blend
        // mode and tint back even when the read fails.
        const int failed = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, out.pixels.data(), w * 4);
        SDL_SetTextureBlendMode(t, blend);
        SDL_SetTextureColorMod(t, cr, cg, cb);
        SDL_SetTextureAlphaMod(t, ca);
        if (failed != 0) throw std::runtime_error("cannot read a " + std::to_string(w) + "x" + std::to_string(h) + " texture back: " + sdl::LastError());
        trace_.textures.push_back(std::move(out));
    }
    SDL_SetRenderTarget(r, wasTarget);
}

DrawTrace DrawTraceRecorder::Finish() {
    if (!renderer_) throw std::runtime_error("no frame was drawn while the draw trace was recorded");
    // Picks up textures copied after the last FrameDrawn.
    ReadTextures();
    SDL_SetRenderTarget(renderer_, target_);
    // Moves the trace out, so Finish is meant to be called once; a member is not moved by a plain
    // return.
    return std::move(trace_);
}

// With 0 frames the empty step is never called; calling an empty std::function would throw.
DrawTrace TraceFrame(engine::Renderer& renderer) { return TraceFrames(renderer, 0, {}); }

DrawTrace TraceFrames(engine::Renderer& renderer, int frames, const std::function<void()>& step) {
    DrawTraceRecorder recorder(renderer.drawCalls(), renderer.frameWidth(), renderer.frameHeight());
    // Taken off again however the frames end: the renderer must not keep a recorder that is gone.
    struct Installed {
        engine::Renderer& r;
        engine::DrawCalls& previous;
        ~Installed() { r.SetDrawCalls(&previous); }
    } installed{renderer, renderer.drawCalls()};
    // Comes after the guard has noted the previous calls. The guard is declared after the recorder
    // and so destroyed first, which puts them back while the recorder still exists, also when step
    // throws.
    renderer.SetDrawCalls(&recorder);
    renderer.Invalidate();
    renderer.RenderFrame();
    for (int i = 0; i < frames; ++i) step();
    // The recorder is still installed here, but the read-back calls SDL directly and so adds no
    // ops.
    return recorder.Finish();
}

}  // namespace bench
