#include "engine/render/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/automation/script_input.h"
#include "engine/core/activity.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/changed_area.h"
#include "engine/render/display.h"
#include "engine/render/draw_calls.h"
#include "engine/render/frame_capture.h"
#include "engine/render/gpu_copies.h"
#include "engine/render/raster_cache.h"
#include "engine/render/screen.h"
#include "engine/render/sprite_making.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text_pictures.h"
#include "engine/render/texture.h"
#include "engine/widgets/grid_layout.h"

namespace engine {

void SdlTextureDeleter::operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }

namespace {

Screen& ScreenOf(World& world) {
    if (Screen* s = world.Find<Screen>()) return *s;
    return world.Provide(std::make_unique<Screen>());
}

PixelRect ToPixelRect(const SDL_Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }
SDL_Rect ToSdlRect(const PixelRect& r) { return {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0}; }

Uint8 Channel(std::uint32_t rgba, int shift) { return static_cast<Uint8>((rgba >> shift) & 0xff); }

void Tint(SDL_Texture* t, std::uint32_t rgba) {
    SDL_SetTextureColorMod(t, Channel(rgba, 24), Channel(rgba, 16), Channel(rgba, 8));
    SDL_SetTextureAlphaMod(t, Channel(rgba, 0));
}

class RendererScreenshots : public automation::ScriptScreenshots {
public:
    explicit RendererScreenshots(Renderer& r) : renderer_(r) {}
    bool SaveFrame(const std::string& path, std::string& error) override { return renderer_.SaveFrameNow(path, error); }

private:
    Renderer& renderer_;
};

}  // namespace

Renderer::Renderer(World& world, const RenderSetup& setup)
    : world_(world),
      display_(MakePlatformDisplay(DisplaySetup{setup.headless, setup.width, setup.height, setup.title})),
      texts_(std::make_unique<TextPictures>(display_->renderer(), !display_->headless())),
      rasters_(std::make_unique<RasterCache>(display_->renderer(), display_->token(), world.log(), !display_->headless())),
      screen_(ScreenOf(world)),
      sdlCalls_(std::make_unique<SdlDrawCalls>()),
      calls_(sdlCalls_.get()),
      capture_(std::make_unique<FrameCapture>(world)) {
    white_.reset(SDL_CreateTexture(display_->renderer(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1));
    if (!white_) throw std::runtime_error("cannot make the renderer's plain texture: " + sdl::LastError());
    const Uint32 white = 0xffffffff;
    SDL_UpdateTexture(white_.get(), nullptr, &white, 4);
    SDL_SetTextureBlendMode(white_.get(), SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info{};
    windowKeepsPixels_ = !display_->headless() && SDL_GetRendererInfo(display_->renderer(), &info) == 0 && info.name &&
                         std::string_view(info.name) == "software";
    UpdateFrameSize();
    world_.log().Info("renderer: " + display_->Describe() + ", " + std::to_string(frameWidth_) + "x" + std::to_string(frameHeight_));
}

Renderer::~Renderer() = default;

void Renderer::SetDrawCalls(DrawCalls* calls) { calls_ = calls ? calls : sdlCalls_.get(); }

bool Renderer::headless() const { return display_->headless(); }
SDL_Window* Renderer::window() const { return display_->window(); }

bool Renderer::WaitForEvent(int timeoutMs) { return display_->WaitForEvent(timeoutMs); }

float Renderer::pixelRatioX() const { return display_->pixelRatio().x; }
float Renderer::pixelRatioY() const { return display_->pixelRatio().y; }

void Renderer::UpdateFrameSize() {
    int w = 0, h = 0;
    display_->OutputSize(w, h);
    if (w == frameWidth_ && h == frameHeight_) return;
    frameWidth_ = w;
    frameHeight_ = h;
    screen_.width = w;
    screen_.height = h;
    invalid_ = true;
}

void Renderer::MakeHiddenArtAhead(const Scene& scene, const CameraView& view) {
    // Looking through the hidden objects costs a walk over the scene: done while there is art
    // to make, and otherwise now and then (what is hidden changes as the player goes on).
    constexpr std::int64_t kLookEvery = 30;
    if (!hiddenArtLeft_ && ++framesSinceHiddenLook_ < kLookEvery) return;
    if (rasters_->RasterisationsOnWorkers() > 0) return;  // the workers are busy: later
    framesSinceHiddenLook_ = 0;
    BuildAheadDrawList(scene, view, hiddenItems_);
    hiddenArtLeft_ = rasters_->Prefetch(hiddenItems_) + texts_->Prefetch(hiddenItems_) > 0;
}

void Renderer::EnsureFrameTarget() {
    if (frame_ && targetWidth_ == frameWidth_ && targetHeight_ == frameHeight_) return;
    frame_.reset(SDL_CreateTexture(display_->renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, frameWidth_, frameHeight_));
    if (!frame_)
        throw std::runtime_error("cannot make a " + std::to_string(frameWidth_) + "x" + std::to_string(frameHeight_) +
                                 " frame to draw into: " + sdl::LastError());
    targetWidth_ = frameWidth_;
    targetHeight_ = frameHeight_;
}

void Renderer::RenderFrame() {
    UpdateFrameSize();
    Scene* scene = world_.scene();
    if (scene) ArrangeLayouts(*scene);
    const Camera* camera = Camera::Main(world_);
    const CameraView view = ViewOf(camera, frameWidth_, frameHeight_);
    const Color background = camera ? camera->background : Color{0, 0, 0, 1};
    std::vector<DrawItem>& items = nextItems_;
    if (scene)
        BuildDrawList(*scene, view, items);
    else
        items.clear();
    // A sharper copy of some art is being made, or was just made: draw with it when it lands.
    if (rasters_->ChangedSinceLastFrame()) redraw_ = true;
    const bool sameView = frame_ && view == lastView_ && background == lastBackground_;
    if (!invalid_ && !redraw_ && !alwaysRedraw_ && sameView && items == lastItems_) {
        ++framesSkipped_;
        if (scene) MakeHiddenArtAhead(*scene, view);
        return;
    }
    EnsureFrameTarget();
    rasters_->BeginFrame(items);
    texts_->BeginFrame(items, rasters_->frameClock());
    const SDL_Rect area = DesignArea(view);
    Measure(items, area, nextPixels_);
    // Only the parts that changed are drawn again while the rest of the frame still holds the
    // last frame (a new size or an uncovered window holds nothing worth keeping).
    const bool inPart = !invalid_ && !alwaysRedraw_ && sameView && partialRedraw_ &&
                        ChangedArea(lastItems_, lastPixels_, items, nextPixels_, frameWidth_, frameHeight_, parts_);
    invalid_ = false;  // drawing below may find the frame must be drawn whole next time
    if (inPart && parts_.empty()) {
        // Drawn as it was (the copies awaited have not landed): nothing to draw or show.
        ++framesSkipped_;
    } else {
        const std::vector<PixelRect>* parts = inPart ? &parts_ : nullptr;
        if (!Draw(frame_.get(), items, nextPixels_, area, background, parts)) {
            // Some art was drawn from another copy than the one measured (a sharper one landed
            // between the two): the rest of the frame may hold the old one, so all of it again.
            Measure(items, area, nextPixels_);
            if (!Draw(frame_.get(), items, nextPixels_, area, background, nullptr)) invalid_ = true;
            parts = nullptr;
        }
        if (parts) {
            ++framesDrawnInPart_;
            if (checkPartial_) CheckPartialFrame(items, area, background);
        }
        ++framesDrawn_;
        Present(parts);
        if (parts) {
            windowRects_.clear();
            for (const PixelRect& part : *parts) windowRects_.push_back(ToSdlRect(part));
            calls_->FrameDrawn(display_->renderer(), windowRects_.data(), static_cast<int>(windowRects_.size()));
        } else {
            calls_->FrameDrawn(display_->renderer(), nullptr, 0);
        }
    }
    lastItems_.swap(items);  // the old list's slots are the next frame's to fill
    lastPixels_.swap(nextPixels_);
    lastView_ = view;
    lastBackground_ = background;
    // Art drawn from a copy of another size is drawn again next frame, which asks for its own
    // size once that size has held for two frames.
    // Both end their frame, whatever the first says.
    const bool artStandIn = rasters_->EndFrame();
    const bool textStandIn = texts_->EndFrame();
    standInShown_ = artStandIn || textStandIn;
    redraw_ = standInShown_;
    // After the frame's own art was asked for, so that art made ahead never delays it.
    if (scene) MakeHiddenArtAhead(*scene, view);
}

namespace {
// The design area, cut down to the item's clip rectangle when it has one (whole pixels: a pixel
// is drawn when its centre lies inside).
SDL_Rect ClipFor(const DrawItem& item, const SDL_Rect& area) {
    if (!item.clipped) return area;
    const int left = static_cast<int>(std::lround(item.clipLeft)), top = static_cast<int>(std::lround(item.clipTop));
    const SDL_Rect wanted{left, top, std::max(0, static_cast<int>(std::lround(item.clipRight)) - left),
                          std::max(0, static_cast<int>(std::lround(item.clipBottom)) - top)};
    SDL_Rect both{area.x, area.y, 0, 0};
    SDL_IntersectRect(&area, &wanted, &both);
    return both;
}


// Linear scaling and SDL's rounding of float rectangles reach a pixel past an item's edge; two
// leave room.
constexpr int kEdge = 2;

// Where a sprite is drawn from its copy.
struct SpriteCopy {
    bool whole = true;  // the whole copy (else `src`)
    SDL_Rect src{};
    SDL_FRect dst{};
    bool atOwnSize = false;  // unscaled, on whole pixels
};

SpriteCopy PlaceSprite(const DrawItem& item, const Texture& t, const GpuRaster& raster) {
    SpriteCopy c;
    const float kx = static_cast<float>(raster.width) / static_cast<float>(t.Width());
    const float ky = static_cast<float>(raster.height) / static_cast<float>(t.Height());
    c.whole = item.srcX == 0 && item.srcY == 0 && item.srcW == static_cast<float>(t.Width()) && item.srcH == static_cast<float>(t.Height());
    c.src = {static_cast<int>(std::lround(item.srcX * kx)), static_cast<int>(std::lround(item.srcY * ky)),
             static_cast<int>(std::lround(item.srcW * kx)), static_cast<int>(std::lround(item.srcH * ky))};
    c.dst = {item.cx - item.w / 2, item.cy - item.h / 2, item.w, item.h};
    const float srcW = c.whole ? static_cast<float>(raster.width) : static_cast<float>(c.src.w);
    const float srcH = c.whole ? static_cast<float>(raster.height) : static_cast<float>(c.src.h);
    if (item.angle == 0 && std::abs(c.dst.w - srcW) < 0.5f && std::abs(c.dst.h - srcH) < 0.5f) {
        // Drawn at the copy's own size: on whole pixels, an unscaled copy.
        c.dst = {std::round(c.dst.x), std::round(c.dst.y), srcW, srcH};
        c.atOwnSize = true;
    }
    return c;
}

// Where a label's text block is drawn.
struct TextCopy {
    bool cut = false;  // a line kept in its box: only its last box-width of pixels
    SDL_Rect src{};
    SDL_FRect dst{};
    SDL_FPoint centre{};  // of the turn, from dst's corner
};

TextCopy PlaceText(const DrawItem& item, const TextTexture* e) {
    TextCopy c;
    const bool shown = e && e->texture;
    const float bw = shown ? static_cast<float>(e->width) : 0, bh = shown ? static_cast<float>(e->height) : 0;
    // A line kept in its box shows its last box-width of pixels, from the box's left edge.
    c.cut = item.clipToBox && bw > item.w;
    const float shownW = c.cut ? std::floor(item.w) : bw;
    const float left = c.cut ? item.cx - item.w / 2
                       : item.text.align == Label::Align::Left  ? item.cx - item.w / 2
                       : item.text.align == Label::Align::Right ? item.cx + item.w / 2 - bw
                                                                : item.cx - bw / 2;
    // Whole pixels keep the glyphs sharp.
    c.dst = {std::round(left), std::round(item.cy - bh / 2), shownW, bh};
    c.centre = {item.cx - c.dst.x, item.cy - c.dst.y};
    c.src = {static_cast<int>(bw - shownW), 0, static_cast<int>(shownW), static_cast<int>(bh)};
    return c;
}

// The text cursor of a label being edited, just after the text that ends at `afterText`: a bar
// of the text's colour, about as tall as a capital letter and a twelfth as wide.
DrawItem CaretBar(const DrawItem& item, float afterText) {
    const float px = static_cast<float>(item.text.pixelSize);
    const float width = std::max(2.0f, std::round(px / 12));
    const float x = std::min(std::round(afterText + width / 2), item.cx + item.w / 2 - width);
    DrawItem bar;
    bar.kind = DrawItem::Kind::Rect;
    bar.cx = x + width / 2;
    bar.cy = std::round(item.cy);
    bar.w = width;
    bar.h = std::round(px * 1.1f);
    bar.rgba = item.text.rgba | 0xff;
    return bar;
}

PixelRect RectBounds(const DrawItem& item) {
    return CoveringRect(item.cx - item.w / 2, item.cy - item.h / 2, item.w, item.h, item.angle, item.cx, item.cy, kEdge);
}
}  // namespace

SDL_Rect Renderer::DesignArea(const CameraView& view) const {
    return {static_cast<int>(std::lround(view.ViewportX())),
            static_cast<int>(std::lround(static_cast<float>(view.frameHeight) - view.ViewportY() - view.ViewportHeight())),
            static_cast<int>(std::lround(view.ViewportWidth())), static_cast<int>(std::lround(view.ViewportHeight()))};
}

void Renderer::Measure(const std::vector<DrawItem>& items, const SDL_Rect& area, std::vector<ItemPixels>& out) {
    out.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) out[i] = MeasureItem(items[i], area);
}

ItemPixels Renderer::MeasureItem(const DrawItem& item, const SDL_Rect& area) {
    ItemPixels p;
    const SDL_Rect clip = ClipFor(item, area);
    if (SDL_RectEmpty(&clip)) return p;  // shows nothing
    PixelRect bounds;
    switch (item.kind) {
        case DrawItem::Kind::Sprite: {
            Texture& t = *item.texture;
            const GpuRaster* raster = rasters_->RasterFor(t, item.w / item.srcW, item.h / item.srcH, item.rgba);
            if (!raster) return p;
            const SpriteCopy c = PlaceSprite(item, t, *raster);
            bounds = CoveringRect(c.dst.x, c.dst.y, c.dst.w, c.dst.h, item.angle, item.cx, item.cy, kEdge);
            p.sameWhenClipped = c.atOwnSize && !item.flipY;
            p.source = raster->texture.get();
            p.sourceWidth = raster->width;
            p.sourceHeight = raster->height;
            p.sourceKey = raster->key;
            p.sourceTint = raster->tint;
            break;
        }
        case DrawItem::Kind::Rect:
            bounds = RectBounds(item);
            p.sameWhenClipped = item.angle == 0;
            break;
        case DrawItem::Kind::Text: {
            // Asked once a frame: the picture may be a stand-in (the text the box showed before)
            // until the new one lands, and then the source changes and so does the frame.
            const TextTexture* e = texts_->For(item);
            const TextCopy c = PlaceText(item, e);
            const bool shown = e && e->texture;
            if (shown)
                bounds = CoveringRect(c.dst.x, c.dst.y, c.dst.w, c.dst.h, item.angle, c.dst.x + c.centre.x, c.dst.y + c.centre.y, kEdge);
            if (item.caret) bounds = Union(bounds, RectBounds(CaretBar(item, c.dst.x + c.dst.w)));
            p.sameWhenClipped = item.angle == 0;
            p.text = e;
            p.source = shown ? e->texture.get() : nullptr;
            p.sourceWidth = shown ? e->width : 0;
            p.sourceHeight = shown ? e->height : 0;
            break;
        }
    }
    p.bounds = Intersection(bounds, ToPixelRect(clip));
    return p;
}

bool Renderer::Draw(SDL_Texture* target, const std::vector<DrawItem>& items, const std::vector<ItemPixels>& pixels, const SDL_Rect& area,
                    Color background, const std::vector<PixelRect>* parts) {
    SDL_Renderer* r = display_->renderer();
    SDL_SetRenderTarget(r, target);
    calls_->Clip(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    // The letterbox bars, then the design area in the camera's background colour.
    const std::uint32_t bg = PackColor(background);
    const bool letterboxed = area.x > 0 || area.y > 0 || area.w < frameWidth_ || area.h < frameHeight_;
    if (!parts) {
        if (letterboxed) {
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            calls_->Clear(r);
            SDL_SetRenderDrawColor(r, Channel(bg, 24), Channel(bg, 16), Channel(bg, 8), 255);
            calls_->Fill(r, SDL_FRect{float(area.x), float(area.y), float(area.w), float(area.h)});
        } else {
            SDL_SetRenderDrawColor(r, Channel(bg, 24), Channel(bg, 16), Channel(bg, 8), 255);
            calls_->Clear(r);
        }
        const bool asMeasured = DrawItems(items, pixels, area, area, false);
        calls_->Clip(r, nullptr);
        // SDL queues drawing until something needs it; the frame is done now, not at some later read.
        SDL_RenderFlush(r);
        return asMeasured;
    }
    bool asMeasured = true;
    for (const PixelRect& part : *parts) {
        // The rest of the frame holds what the last frame drew there.
        const SDL_Rect changed = ToSdlRect(part);
        calls_->Clip(r, &changed);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        if (letterboxed) {
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            calls_->Fill(r, SDL_FRect{float(changed.x), float(changed.y), float(changed.w), float(changed.h)});
        }
        SDL_SetRenderDrawColor(r, Channel(bg, 24), Channel(bg, 16), Channel(bg, 8), 255);
        calls_->Fill(r, SDL_FRect{float(area.x), float(area.y), float(area.w), float(area.h)});
        SDL_Rect limit{0, 0, 0, 0};
        if (SDL_IntersectRect(&area, &changed, &limit)) asMeasured = DrawItems(items, pixels, area, limit, true) && asMeasured;
    }
    calls_->Clip(r, nullptr);
    SDL_RenderFlush(r);
    return asMeasured;
}

bool Renderer::DrawItems(const std::vector<DrawItem>& items, const std::vector<ItemPixels>& pixels, const SDL_Rect& area,
                         const SDL_Rect& limit, bool inPart) {
    SDL_Renderer* r = display_->renderer();
    bool asMeasured = true;
    SDL_Rect clip = limit;
    calls_->Clip(r, &clip);
    const PixelRect shown = ToPixelRect(limit);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        // Nothing of it in the part drawn again (or it shows nothing at all).
        if (inPart && !pixels[i].bounds.Overlaps(shown)) continue;
        SDL_Rect wanted = ClipFor(item, area);
        if (inPart && !SDL_IntersectRect(&wanted, &limit, &wanted)) continue;
        // An empty clip rectangle would turn clipping off in SDL: such an item shows nothing.
        if (SDL_RectEmpty(&wanted)) continue;
        if (!SDL_RectEquals(&wanted, &clip)) {
            clip = wanted;
            calls_->Clip(r, &clip);
        }
        switch (item.kind) {
            case DrawItem::Kind::Sprite: asMeasured = DrawSprite(item, pixels[i]) && asMeasured; break;
            case DrawItem::Kind::Rect: DrawRect(item); break;
            case DrawItem::Kind::Text: DrawText(item, pixels[i]); break;
        }
    }
    return asMeasured;
}

std::int64_t Renderer::svgRasterisations() const { return rasters_->svgRasterisations(); }

std::size_t Renderer::PendingRasterisations() const { return rasters_->Awaited() + texts_->Awaited() + (standInShown_ ? 1 : 0); }

std::int64_t Renderer::textsDrawn() const { return texts_->drawn(); }

std::int64_t Renderer::textsDrawnOnMainThread() const { return texts_->drawnOnMainThread(); }

std::int64_t Renderer::tintsMadeOnMainThread() const { return rasters_->TintsMadeOnMainThread(); }

std::size_t Renderer::RasterisationsOnWorkers() const { return rasters_->RasterisationsOnWorkers(); }

bool Renderer::DrawSprite(const DrawItem& item, const ItemPixels& measured) {
    Texture& t = *item.texture;
    GpuRaster* raster = rasters_->RasterFor(t, item.w / item.srcW, item.h / item.srcH, item.rgba);
    if (!raster) return measured.source == nullptr;
    SDL_Texture* tex = raster->texture.get();
    const SpriteCopy c = PlaceSprite(item, t, *raster);
    // The tint is in the copy (or, if making it failed, applied by SDL).
    Tint(tex, raster->tint == item.rgba ? 0xffffffff : item.rgba);
    // Opaque art needs no blending: a plain copy, several times faster in software.
    SDL_SetTextureBlendMode(tex, raster->opaque && raster->tint == item.rgba ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    calls_->Copy(display_->renderer(), tex, c.whole ? nullptr : &c.src, c.dst, item.angle, nullptr, item.flipY ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    return measured.source == tex && measured.sourceWidth == raster->width && measured.sourceHeight == raster->height &&
           measured.sourceKey == raster->key && measured.sourceTint == raster->tint;
}

void Renderer::DrawRect(const DrawItem& item) {
    if (item.angle == 0) {
        SDL_Renderer* r = display_->renderer();
        SDL_SetRenderDrawBlendMode(r, Channel(item.rgba, 0) == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, Channel(item.rgba, 24), Channel(item.rgba, 16), Channel(item.rgba, 8), Channel(item.rgba, 0));
        const SDL_FRect rect{item.cx - item.w / 2, item.cy - item.h / 2, item.w, item.h};
        calls_->Fill(r, rect);
        return;
    }
    Tint(white_.get(), item.rgba);
    const SDL_FRect dst{item.cx - item.w / 2, item.cy - item.h / 2, item.w, item.h};
    calls_->Copy(display_->renderer(), white_.get(), nullptr, dst, item.angle, nullptr, SDL_FLIP_NONE);
}

void Renderer::DrawText(const DrawItem& item, const ItemPixels& measured) {
    // Drawn from the picture measured for it, so the frame shows what its changed areas assumed.
    const TextTexture* e = measured.text;
    const TextCopy c = PlaceText(item, e);
    if (e && e->texture) calls_->Copy(display_->renderer(), e->texture.get(), c.cut ? &c.src : nullptr, c.dst, item.angle, &c.centre, SDL_FLIP_NONE);
    if (item.caret) DrawRect(CaretBar(item, c.dst.x + c.dst.w));
}

void Renderer::CheckPartialFrame(const std::vector<DrawItem>& items, const SDL_Rect& area, Color background) {
    SDL_Renderer* r = display_->renderer();
    if (!checkFrame_) {
        checkFrame_.reset(SDL_CreateTexture(r, kFramePixelFormat, SDL_TEXTUREACCESS_TARGET, frameWidth_, frameHeight_));
        if (!checkFrame_) throw std::runtime_error("cannot make a spare frame to check partly drawn frames: " + sdl::LastError());
    }
    // Measured again: a copy may land in between, and then the two frames show different art.
    std::vector<ItemPixels> again;
    Measure(items, area, again);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!again[i].SameSource(nextPixels_[i])) return;
    if (!Draw(checkFrame_.get(), items, again, area, background, nullptr)) return;
    auto read = [&](SDL_Texture* t) {
        Picture p(frameWidth_, frameHeight_);
        SDL_SetRenderTarget(r, t);
        if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, p.Data(), static_cast<int>(p.Stride())) != 0)
            throw std::runtime_error("cannot read a frame back to check it: " + sdl::LastError());
        return p;
    };
    const Picture inPart = read(frame_.get()), inFull = read(checkFrame_.get());
    SDL_SetRenderTarget(r, frame_.get());
    checkPartial_(inPart, inFull);
}

void Renderer::Present(const std::vector<PixelRect>* parts) {
    if (display_->headless()) return;
    SDL_Renderer* r = display_->renderer();
    SDL_SetRenderTarget(r, nullptr);
    if (parts && windowKeepsPixels_) {
        // The software renderer draws into the window's own pixels, which stay from one frame
        // to the next: only the changed parts are copied there and sent to the screen.
        windowRects_.clear();
        for (const PixelRect& part : *parts) {
            windowRects_.push_back(ToSdlRect(part));
            SDL_RenderCopy(r, frame_.get(), &windowRects_.back(), &windowRects_.back());
        }
        SDL_RenderFlush(r);
        if (SDL_UpdateWindowSurfaceRects(display_->window(), windowRects_.data(), static_cast<int>(windowRects_.size())) == 0) return;
        invalid_ = true;  // the window could not be updated in part: all of it next time
    }
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, frame_.get(), nullptr, nullptr);
    SDL_RenderPresent(r);
}

DrawnFrame Renderer::Drawn() const {
    return DrawnFrame{display_->renderer(), frame_.get(), targetWidth_, targetHeight_, framesDrawn_};
}

const Picture& Renderer::ReadFrame() { return capture_->Read(Drawn()); }

Picture Renderer::TakeFrame() { return capture_->Take(Drawn()); }

void Renderer::CaptureScreenshotToFile(const std::string& path, CaptureFinished finished) { capture_->Ask(path, std::move(finished)); }

std::size_t Renderer::PendingCaptures() const { return capture_->Pending(); }

void Renderer::WaitForCaptures() { capture_->WaitForAll(); }

void Renderer::EndOfFrame() { capture_->EndOfFrame(Drawn()); }

bool Renderer::SaveFrameNow(const std::filesystem::path& path, std::string& error) { return capture_->SaveNow(Drawn(), path, error); }

void RegisterRenderTypes(TypeRegistry& types) {
    types.Register<SpriteRenderer>();
    types.Register<Camera>();
}

Renderer& SetUpRenderer(World& world, const RenderSetup& setup) {
    RegisterSpriteLoader(world.assets());
    Renderer& r = world.Provide(std::make_unique<Renderer>(world, setup));
    world.Provide<SpriteFactory>(std::make_unique<PictureSpriteFactory>());
    world.Provide<automation::ScriptScreenshots>(std::make_unique<RendererScreenshots>(r));
    world.AddHook(Phase::Render, [&r] { r.RenderFrame(); });
    world.AddHook(Phase::EndOfFrame, [&r] { r.EndOfFrame(); });
    if (Activity* activity = world.Find<Activity>()) {
        activity->AddSource("screen captures", [&r] { return r.PendingCaptures(); });
        activity->AddSource("pictures being rasterised", [&r] { return r.PendingRasterisations(); });
        activity->AddBackgroundSource("pictures being rasterised", [&r] { return r.RasterisationsOnWorkers(); });
    }
    return r;
}

}  // namespace engine
