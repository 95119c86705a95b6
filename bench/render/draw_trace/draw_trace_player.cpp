/*
 * Replays recorded drawing ops through SDL's software renderer into one target texture that keeps
 * its picture between calls. The constructor finds where the frames end, opens the window,
 * renderer and target, and uploads the trace's textures in index order. Draw and PlayNextFrame
 * hand ranges of ops to Play, which draws them into the target and can then copy the result to the
 * window. Present and ReadFrame both start from that target, so they give whatever was drawn last.
 * Later frames may redraw only parts, so ops have to run in recorded order.
 */
#include "bench/render/draw_trace/draw_trace_player.h"

#include <stdexcept>
#include <vector>

#include "engine/render/sdl_handles.h"

namespace bench {

namespace sdl = engine::sdl;
using engine::Picture;

struct DrawTracePlayer::Sdl {
    struct Video {
        Video() {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                throw std::runtime_error("cannot start SDL's video (" + sdl::LastError() + "); headless, set SDL_VIDEODRIVER=offscreen");
        }
        // Runs only if the init succeeded, since a constructor that throws leaves nothing to
        // destroy; SDL counts inits per subsystem, so each quit must match one.
        ~Video() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
        Video(const Video&) = delete;
        Video& operator=(const Video&) = delete;
    };
    // Declared in the order they are made; destroyed the other way round.
    Video video;
    sdl::Ptr<SDL_Window> window;
    sdl::Ptr<SDL_Renderer> renderer;
    sdl::Ptr<SDL_Texture> target;
    // In the order of trace_.textures, because a Copy op names its texture by that index.
    std::vector<sdl::Ptr<SDL_Texture>> textures;
};

// Reads trace_ from here on, as the parameter has been moved from. For ops Clear, Copy, Shown,
// Shown, Clear, Shown the loop stores the ends 4 and 6: the Shown at 2 is followed by another, so
// it ends nothing. Ops after the last Shown belong to no frame and are played by Draw alone.
DrawTracePlayer::DrawTracePlayer(DrawTrace trace, bool shown) : trace_(std::move(trace)), sdl_(std::make_unique<Sdl>()), shown_(shown) {
    // A frame ends with its last Shown op.
    for (std::size_t i = 0; i < trace_.ops.size(); ++i)
        if (trace_.ops[i].kind == DrawTrace::Kind::Shown && (i + 1 == trace_.ops.size() || trace_.ops[i + 1].kind != DrawTrace::Kind::Shown))
            frameEnds_.push_back(i + 1);
    Sdl& s = *sdl_;
    s.window.reset(SDL_CreateWindow("trace", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, trace_.frameWidth, trace_.frameHeight,
                                    shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
    // Each step runs only if the one before it worked, so the single check of the target below
    // covers window, renderer and texture.
    if (s.window) s.renderer.reset(SDL_CreateRenderer(s.window.get(), -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE));
    if (s.renderer)
        s.target.reset(SDL_CreateTexture(s.renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, trace_.frameWidth,
                                         trace_.frameHeight));
    if (!s.target) throw std::runtime_error("cannot open a " + std::to_string(trace_.frameWidth) + "x" + std::to_string(trace_.frameHeight) +
                                            " frame to replay into: " + sdl::LastError());
    for (const DrawTrace::Texture& t : trace_.textures) {
        // In the traced texture's own format (the pixels come as ARGB8888).
        sdl::Ptr<SDL_Texture> tex(SDL_CreateTexture(s.renderer.get(), t.format, SDL_TEXTUREACCESS_STATIC, t.width, t.height));
        // Source and result both use rows of width * 4 bytes, so the traced format may take at
        // most four bytes per pixel.
        std::vector<std::uint8_t> pixels(t.pixels.size());
        if (!tex ||
            SDL_ConvertPixels(t.width, t.height, SDL_PIXELFORMAT_ARGB8888, t.pixels.data(), t.width * 4, t.format, pixels.data(), t.width * 4) != 0 ||
            SDL_UpdateTexture(tex.get(), nullptr, pixels.data(), t.width * 4) != 0)
            throw std::runtime_error("cannot make a " + std::to_string(t.width) + "x" + std::to_string(t.height) + " texture: " + sdl::LastError());
        SDL_SetTextureBlendMode(tex.get(), static_cast<SDL_BlendMode>(t.blendMode));
        // Ops carry a blend mode but no scale mode, so this is the one place where the filtering
        // is set.
        SDL_SetTextureScaleMode(tex.get(), t.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        s.textures.push_back(std::move(tex));
    }
}

// Defined here because unique_ptr needs the complete Sdl to delete it, and the header only
// declares it.
DrawTracePlayer::~DrawTracePlayer() = default;

void DrawTracePlayer::Draw() {
    Play(0, trace_.ops.size(), false);
    // SDL may queue drawing calls; without the flush, work could still be pending when Draw
    // returns.
    SDL_RenderFlush(sdl_->renderer.get());
}

void DrawTracePlayer::PlayNextFrame() {
    // Without a Shown op there are no frame borders, so the whole trace counts as one frame.
    if (frameEnds_.empty()) {
        Draw();
        Present();
        return;
    }
    const std::size_t from = nextFrame_ == 0 ? 0 : frameEnds_[nextFrame_ - 1];
    Play(from, frameEnds_[nextFrame_], shown_);
    // With three frames the order is 0, 1, 2, 1, 2 and so on. With a single frame the minimum is
    // 0, so that frame repeats.
    nextFrame_ = nextFrame_ + 1 < frameEnds_.size() ? nextFrame_ + 1 : std::min<std::size_t>(1, frameEnds_.size() - 1);
}

void DrawTracePlayer::Play(std::size_t from, std::size_t to, bool show) {
    using Kind = DrawTrace::Kind;
    SDL_Renderer* r = sdl_->renderer.get();
    // Set on every call, because showing a frame leaves the window as the render target.
    SDL_SetRenderTarget(r, sdl_->target.get());
    std::vector<SDL_Rect> shown;
    bool whole = false;
    for (std::size_t i = from; i < to; ++i) {
        const DrawTrace::Op& op = trace_.ops[i];
        switch (op.kind) {
            // Draws nothing: it collects what to show once all ops of the range have run. One
            // Shown without a rectangle makes the whole frame count, whatever parts are listed
            // beside it.
            case Kind::Shown:
                if (op.hasClip)
                    shown.push_back(SDL_Rect{op.sx, op.sy, op.sw, op.sh});
                else
                    whole = true;
                break;
            case Kind::Clear:
                SDL_SetRenderDrawColor(r, op.r, op.g, op.b, op.a);
                SDL_RenderClear(r);
                break;
            case Kind::Fill: {
                SDL_SetRenderDrawBlendMode(r, static_cast<SDL_BlendMode>(op.blendMode));
                SDL_SetRenderDrawColor(r, op.r, op.g, op.b, op.a);
                const SDL_FRect rect{op.x, op.y, op.w, op.h};
                SDL_RenderFillRectF(r, &rect);
                break;
            }
            case Kind::Clip: {
                const SDL_Rect rect{op.sx, op.sy, op.sw, op.sh};
                SDL_RenderSetClipRect(r, op.hasClip ? &rect : nullptr);
                break;
            }
            case Kind::Copy: {
                SDL_Texture* t = sdl_->textures[static_cast<std::size_t>(op.texture)].get();
                // Blend mode and tint are state of the texture, not of the copy, so they are set
                // anew each time; an earlier op may have left others on the same texture.
                SDL_SetTextureBlendMode(t, static_cast<SDL_BlendMode>(op.blendMode));
                SDL_SetTextureColorMod(t, op.r, op.g, op.b);
                SDL_SetTextureAlphaMod(t, op.a);
                const SDL_Rect src{op.sx, op.sy, op.sw, op.sh};
                const SDL_FRect dst{op.x, op.y, op.w, op.h};
                const SDL_FPoint centre{op.centreX, op.centreY};
                if (op.ex)
                    SDL_RenderCopyExF(r, t, op.hasSrc ? &src : nullptr, &dst, op.angle, op.hasCentre ? &centre : nullptr,
                                      static_cast<SDL_RendererFlip>(op.flip));
                else
                    SDL_RenderCopyF(r, t, op.hasSrc ? &src : nullptr, &dst);
                break;
            }
        }
    }
    if (!show) return;
    if (whole) {
        Present();
        return;
    }
    // As the game shows a frame drawn in parts with the software renderer: those parts copied
    // into the window's pixels and sent to the screen.
    SDL_SetRenderTarget(r, nullptr);
    // Source and destination are the same rectangle, since window and target were created with the
    // same size.
    for (const SDL_Rect& part : shown) SDL_RenderCopy(r, sdl_->target.get(), &part, &part);
    // The copies must have reached the window's pixels before those pixels are sent to the screen.
    // The list is not empty here: each range PlayNextFrame plays ends with a Shown op, and one
    // without a rectangle has returned above.
    SDL_RenderFlush(r);
    SDL_UpdateWindowSurfaceRects(sdl_->window.get(), shown.data(), static_cast<int>(shown.size()));
}

void DrawTracePlayer::Present() {
    SDL_Renderer* r = sdl_->renderer.get();
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, sdl_->target.get(), nullptr, nullptr);
    SDL_RenderPresent(r);
}

Picture DrawTracePlayer::ReadFrame() {
    Picture p(trace_.frameWidth, trace_.frameHeight);
    SDL_SetRenderTarget(sdl_->renderer.get(), sdl_->target.get());
    // Reads the target and not the window, so it works without Present; RGBA32 means the bytes lie
    // in the order R, G, B, A on any machine.
    if (SDL_RenderReadPixels(sdl_->renderer.get(), nullptr, SDL_PIXELFORMAT_RGBA32, p.Data(), static_cast<int>(p.Stride())) != 0)
        throw std::runtime_error("cannot read the replayed frame back: " + sdl::LastError());
    return p;
}

}  // namespace bench
