#include "engine/render/renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/automation/script_input.h"
#include "engine/core/activity.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/render/camera.h"
#include "engine/render/display.h"
#include "engine/render/draw_trace_recorder.h"
#include "engine/render/gpu_copies.h"
#include "engine/render/screen.h"
#include "engine/render/sprite_making.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/svg_rasteriser.h"
#include "engine/render/text_renderer.h"
#include "engine/render/texture.h"
#include "engine/widgets/grid_layout.h"

namespace engine {

void SdlTextureDeleter::operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }

namespace {

// GPU copies and text pictures unused for this many drawn frames are dropped.
constexpr std::uint64_t kKeepUnused = 600;
// GPU copies kept per texture: an SVG has one per size it is drawn at, and either kind one
// per tint (one picture of art is often shown at several sizes or tints in one frame: each
// must stay, or every frame makes them again).
constexpr std::size_t kRastersPerTexture = 12;
constexpr int kMaxRasterSide = 4096;
// Rasterised SVGs kept for later copies (tints, sizes shown again after their copy was
// dropped), in bytes of pixels.
constexpr std::size_t kKeepRasterBytes = 48u << 20;
// A copy this many times smaller or larger than the size drawn is worth a sharper one even
// while the size still moves.
constexpr float kFarFromDrawnSize = 1.5f;

int RasteriserThreads() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 5u)) - 1; }

struct TextStyleHash {
    std::size_t operator()(const TextStyle& s) const {
        std::size_t h = std::hash<std::string>()(s.text);
        for (std::uint64_t v : {std::uint64_t(s.pixelSize), std::uint64_t(s.wrapWidth), std::uint64_t(s.align), std::uint64_t(s.bold),
                                std::uint64_t(s.richText), std::uint64_t(s.rgba)})
            h = (h ^ v) * 1099511628211ull;
        return h;
    }
};

Screen& ScreenOf(World& world) {
    if (Screen* s = world.Find<Screen>()) return *s;
    return world.Provide(std::make_unique<Screen>());
}

Uint8 Channel(std::uint32_t rgba, int shift) { return static_cast<Uint8>((rgba >> shift) & 0xff); }

void Tint(SDL_Texture* t, std::uint32_t rgba) {
    SDL_SetTextureColorMod(t, Channel(rgba, 24), Channel(rgba, 16), Channel(rgba, 8));
    SDL_SetTextureAlphaMod(t, Channel(rgba, 0));
}

// Every copy is kept in the frame's own pixel format, so that drawing it needs no conversion
// (in software, a copy between equal formats takes the fast blitters).
constexpr Uint32 kFormat = SDL_PIXELFORMAT_ARGB8888;

// ARGB8888 as a little-endian machine stores it (B, G, R, A) into RGBA32 (R, G, B, A), in place,
// two pixels at a time (twice as fast as one at a time; the compiler does not vectorise it).
void SwapRedAndBlue(std::uint8_t* pixels, std::size_t count) {
    constexpr std::uint64_t kKeep = 0xff00ff00ff00ff00ull, kLow = 0x000000ff000000ffull;
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        std::uint64_t v;
        std::memcpy(&v, pixels + i * 4, 8);
        v = (v & kKeep) | ((v >> 16) & kLow) | ((v & kLow) << 16);
        std::memcpy(pixels + i * 4, &v, 8);
    }
    if (i < count) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

// The same on a frame-sized buffer, in slices on a few threads: the swap is bound by one core's
// memory bandwidth, and it runs in the frame that asked for the read.
void SwapRedAndBlueInSlices(std::uint8_t* pixels, std::size_t count) {
    constexpr std::size_t kMinSlice = 256 * 1024;  // pixels; below this a thread costs more than it saves
    const std::size_t slices = std::min<std::size_t>({4, std::max(1u, std::thread::hardware_concurrency()), count / kMinSlice});
    if (slices <= 1) return SwapRedAndBlue(pixels, count);
    const std::size_t per = (count / slices + 1) & ~std::size_t{1};
    std::vector<std::jthread> helpers;
    for (std::size_t k = 1; k < slices; ++k) {
        const std::size_t first = std::min(count, k * per), end = std::min(count, (k + 1) * per);
        try {
            helpers.emplace_back([pixels, first, end] { SwapRedAndBlue(pixels + first * 4, end - first); });
        } catch (const std::system_error&) {
            SwapRedAndBlue(pixels + first * 4, end - first);  // no thread to be had: done here
        }
    }
    SwapRedAndBlue(pixels, std::min(count, per));
}

sdl::Ptr<SDL_Texture> Upload(SDL_Renderer* r, SDL_Surface* surface) {
    sdl::Ptr<SDL_Surface> converted;
    if (surface->format->format != kFormat) {
        converted.reset(SDL_ConvertSurfaceFormat(surface, kFormat, 0));
        if (!converted) return nullptr;
        surface = converted.get();
    }
    sdl::Ptr<SDL_Texture> t(SDL_CreateTextureFromSurface(r, surface));
    if (t) {
        SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeLinear);
    }
    return t;
}

void Copy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& dst, float angle, const SDL_FPoint* centre,
          SDL_RendererFlip flip, DrawTraceRecorder* trace) {
    const bool ex = angle != 0 || flip != SDL_FLIP_NONE;
    if (trace) trace->Copy(t, src, dst, angle, centre, flip, ex);
    if (!ex)
        SDL_RenderCopyF(r, t, src, &dst);
    else
        SDL_RenderCopyExF(r, t, src, &dst, angle, centre, flip);
}

class RendererScreenshots : public automation::ScriptScreenshots {
public:
    explicit RendererScreenshots(Renderer& r) : renderer_(r) {}
    bool SaveFrame(const std::string& path, std::string& error) override { return renderer_.SaveFrameNow(path, error); }

private:
    Renderer& renderer_;
};

}  // namespace

struct TextEntry {
    bool made = false;
    sdl::Ptr<SDL_Texture> texture;  // null: nothing to show
    int width = 0, height = 0;
    std::uint64_t lastUsed = 0;
};

struct TextCache {
    std::unordered_map<TextStyle, TextEntry, TextStyleHash> entries;
};

Renderer::Renderer(World& world, const RenderSetup& setup)
    : world_(world),
      display_(std::make_unique<Display>(setup.headless, setup.width, setup.height, setup.title)),
      fonts_(std::make_unique<FontLibrary>()),
      texts_(std::make_unique<TextCache>()),
      svgs_(std::make_unique<SvgRasteriser>(RasteriserThreads(), kKeepRasterBytes)),
      screen_(ScreenOf(world)),
      writer_([this](const std::string& message) {
          std::lock_guard lock(errorsMutex_);
          captureErrors_.push_back(message);
      }) {
    white_.reset(SDL_CreateTexture(display_->renderer(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1));
    if (!white_) throw std::runtime_error("cannot make the renderer's plain texture: " + sdl::LastError());
    const Uint32 white = 0xffffffff;
    SDL_UpdateTexture(white_.get(), nullptr, &white, 4);
    SDL_SetTextureBlendMode(white_.get(), SDL_BLENDMODE_BLEND);
    UpdateFrameSize();
    world_.log().Info("renderer: " + display_->Describe() + ", " + std::to_string(frameWidth_) + "x" + std::to_string(frameHeight_));
}

Renderer::~Renderer() = default;

bool Renderer::headless() const { return display_->headless(); }
SDL_Window* Renderer::window() const { return display_->headless() ? nullptr : display_->window(); }

bool Renderer::WaitForEvent(int timeoutMs) {
    if (display_->headless() || timeoutMs <= 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        // These drivers cannot block on events (SDL would poll them every millisecond) and have
        // no input of their own: look once, then sleep.
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
        SDL_Delay(static_cast<Uint32>(timeoutMs));
        return false;
    }
    // With no event structure SDL only looks: the event stays queued for the input module.
    return SDL_WaitEventTimeout(nullptr, timeoutMs) == 1;
}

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
    if (svgs_->TakeFinished() || svgs_->Pending() > 0) invalid_ = true;
    if (!invalid_ && !alwaysRedraw_ && frame_ && view == lastView_ && background == lastBackground_ && items == lastItems_) {
        ++framesSkipped_;
        return;
    }
    Draw(items, view, background);
    lastItems_.swap(items);  // the old list's slots are the next frame's to fill
    lastView_ = view;
    lastBackground_ = background;
    // Art drawn from a copy of another size is drawn again next frame, which asks for its own
    // size once that size has held for two frames.
    standInShown_ = std::exchange(drewStandIn_, false);
    invalid_ = standInShown_;
    ++framesDrawn_;
    Present();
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
}  // namespace

void Renderer::Draw(const std::vector<DrawItem>& items, const CameraView& view, Color background) {
    SDL_Renderer* r = display_->renderer();
    EnsureFrameTarget();
    SDL_SetRenderTarget(r, frame_.get());
    SDL_RenderSetClipRect(r, nullptr);
    if (tracer_) tracer_->Clip(nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    // The letterbox bars, then the design area in the camera's background colour.
    const SDL_Rect area{static_cast<int>(std::lround(view.ViewportX())),
                        static_cast<int>(std::lround(static_cast<float>(view.frameHeight) - view.ViewportY() - view.ViewportHeight())),
                        static_cast<int>(std::lround(view.ViewportWidth())), static_cast<int>(std::lround(view.ViewportHeight()))};
    const std::uint32_t bg = PackColor(background);
    if (area.x > 0 || area.y > 0 || area.w < frameWidth_ || area.h < frameHeight_) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        if (tracer_) tracer_->Clear(r);
        SDL_RenderClear(r);
        SDL_SetRenderDrawColor(r, Channel(bg, 24), Channel(bg, 16), Channel(bg, 8), 255);
        if (tracer_) tracer_->Fill(r, SDL_FRect{float(area.x), float(area.y), float(area.w), float(area.h)});
        SDL_RenderFillRect(r, &area);
    } else {
        SDL_SetRenderDrawColor(r, Channel(bg, 24), Channel(bg, 16), Channel(bg, 8), 255);
        if (tracer_) tracer_->Clear(r);
        SDL_RenderClear(r);
    }
    SDL_RenderSetClipRect(r, &area);
    if (tracer_) tracer_->Clip(&area);
    ++useClock_;
    AskForSvgCopies(items);
    SDL_Rect clip = area;
    for (const DrawItem& item : items) {
        const SDL_Rect wanted = ClipFor(item, area);
        // An empty clip rectangle would turn clipping off in SDL: such an item shows nothing.
        if (SDL_RectEmpty(&wanted)) continue;
        if (!SDL_RectEquals(&wanted, &clip)) {
            clip = wanted;
            SDL_RenderSetClipRect(r, &clip);
            if (tracer_) tracer_->Clip(&clip);
        }
        switch (item.kind) {
            case DrawItem::Kind::Sprite: DrawSprite(item); break;
            case DrawItem::Kind::Rect: DrawRect(item); break;
            case DrawItem::Kind::Text: DrawText(item); break;
        }
    }
    SDL_RenderSetClipRect(r, nullptr);
    if (tracer_) tracer_->Clip(nullptr);
    // SDL queues drawing until something needs it; the frame is done now, not at some later read.
    SDL_RenderFlush(r);
    if (useClock_ % 64 == 0)
        std::erase_if(texts_->entries, [this](const auto& e) { return e.second.lastUsed + kKeepUnused < useClock_; });
}

namespace {
bool AllOpaque(const std::uint8_t* rgba, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i)
        if (rgba[i * 4 + 3] != 255) return false;
    return true;
}

// The width an SVG is rasterised at to be drawn at that many frame pixels per texture pixel.
int SvgKey(const Texture& t, float pixelsPerTexelX, float pixelsPerTexelY) {
    const float wanted = std::max({pixelsPerTexelX, pixelsPerTexelY, 1e-3f});
    const float longest = static_cast<float>(std::max(t.Width(), t.Height()));
    const float scale = std::min(wanted, kMaxRasterSide / longest);
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(t.Width()) * scale)));
}

// The untinted copy nearest in width to `key` (an exact one if there is one), or nullptr.
GpuRaster* NearestSvgCopy(GpuCopies& g, std::uint64_t version, int key) {
    GpuRaster* nearest = nullptr;
    for (auto& raster : g.rasters) {
        if (raster.version != version || raster.tint != 0xffffffff) continue;
        if (raster.key == key) return &raster;
        if (!nearest || std::abs(raster.key - key) < std::abs(nearest->key - key)) nearest = &raster;
    }
    return nearest;
}

bool Far(int have, int want) {
    const float ratio = static_cast<float>(std::max(have, want)) / static_cast<float>(std::max(1, std::min(have, want)));
    return ratio > kFarFromDrawnSize;
}
}  // namespace

GpuRaster* Renderer::RasterFor(Texture& t, float pixelsPerTexelX, float pixelsPerTexelY, std::uint32_t tint) {
    GpuRaster* base = BaseRaster(t, pixelsPerTexelX, pixelsPerTexelY);
    if (!base || tint == 0xffffffff) return base;
    // SDL's software blitter is many times slower with a colour or alpha modulation than
    // without, so tinted art is drawn from a copy with the tint multiplied in.
    for (auto& r : t.gpu().rasters)
        if (r.key == base->key && r.version == base->version && r.tint == tint) {
            r.lastUsed = useClock_;
            return &r;
        }
    return Tinted(t, *base, tint);
}

GpuRaster* Renderer::Tinted(Texture& t, GpuRaster& base, std::uint32_t tint) {
    sdl::Ptr<SDL_Surface> copy;
    if (t.IsVector()) {
        // The tint is multiplied into a copy of the kept raster; until it is there (asked for
        // before drawing), SDL tints the untinted copy (slower).
        const std::shared_ptr<const SvgRaster> raster = svgs_->Find(t.svgDocument(), base.key);
        if (!raster || !raster->surface) return &base;
        copy.reset(SDL_DuplicateSurface(raster->surface.get()));
    } else {
        const Picture& p = t.picture();
        copy.reset(SDL_CreateRGBSurfaceWithFormat(0, p.Width(), p.Height(), 32, kFormat));
        if (copy) SDL_ConvertPixels(p.Width(), p.Height(), SDL_PIXELFORMAT_RGBA32, p.Data(), static_cast<int>(p.Stride()), kFormat, copy->pixels, copy->pitch);
    }
    if (!copy) return &base;
    const Uint32 mr = Channel(tint, 24), mg = Channel(tint, 16), mb = Channel(tint, 8), ma = Channel(tint, 0);
    for (int y = 0; y < copy->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(copy->pixels) + static_cast<std::ptrdiff_t>(y) * copy->pitch);
        for (int x = 0; x < copy->w; ++x) {
            const Uint32 v = row[x];  // ARGB8888
            const Uint32 a = ((v >> 24) * ma + 127) / 255, r = (((v >> 16) & 0xff) * mr + 127) / 255;
            const Uint32 g = (((v >> 8) & 0xff) * mg + 127) / 255, b = ((v & 0xff) * mb + 127) / 255;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    sdl::Ptr<SDL_Texture> tex(Upload(display_->renderer(), copy.get()));
    if (!tex) return &base;
    GpuRaster r{std::move(tex), copy->w, copy->h, base.version, useClock_, base.key, base.opaque && ma == 255, tint};
    base.lastUsed = useClock_;
    const int key = base.key;
    Keep(t, std::move(r));
    for (auto& k : t.gpu().rasters)
        if (k.key == key && k.tint == tint) return &k;
    return nullptr;
}

void Renderer::Keep(Texture& t, GpuRaster raster) {
    GpuCopies& g = t.gpu();
    // Copies not drawn for a while go; past the cap, the one drawn longest ago.
    std::erase_if(g.rasters, [this](const GpuRaster& r) { return r.lastUsed + kKeepUnused < useClock_; });
    if (g.rasters.size() >= kRastersPerTexture)
        g.rasters.erase(std::min_element(g.rasters.begin(), g.rasters.end(), [](auto& a, auto& b) { return a.lastUsed < b.lastUsed; }));
    g.rasters.push_back(std::move(raster));
}

GpuRaster* Renderer::BaseRaster(Texture& t, float pixelsPerTexelX, float pixelsPerTexelY) {
    GpuCopies& g = t.gpu();
    g.ForgetIfStale(display_->token());
    g.device = display_->token();
    if (g.failed || t.Width() <= 0 || t.Height() <= 0) return nullptr;
    if (!t.IsVector()) {
        auto base = std::find_if(g.rasters.begin(), g.rasters.end(), [&](const GpuRaster& r) { return r.tint == 0xffffffff; });
        if (base != g.rasters.end() && base->version == t.version()) {
            base->lastUsed = useClock_;
            return &*base;
        }
        g.rasters.clear();
        const Picture& p = t.picture();
        sdl::Ptr<SDL_Texture> tex(SDL_CreateTexture(display_->renderer(), kFormat, SDL_TEXTUREACCESS_STATIC, p.Width(), p.Height()));
        std::vector<std::uint8_t> pixels(p.Pixels().size());
        const int pitch = static_cast<int>(p.Stride());
        if (!tex || SDL_ConvertPixels(p.Width(), p.Height(), SDL_PIXELFORMAT_RGBA32, p.Data(), pitch, kFormat, pixels.data(), pitch) != 0 ||
            SDL_UpdateTexture(tex.get(), nullptr, pixels.data(), pitch) != 0) {
            g.failed = true;
            world_.log().Error("cannot draw a " + std::to_string(p.Width()) + "x" + std::to_string(p.Height()) +
                               " picture: " + sdl::LastError());
            return nullptr;
        }
        SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex.get(), SDL_ScaleModeLinear);
        GpuRaster r{std::move(tex), p.Width(), p.Height(), t.version(), useClock_, 0, false, 0xffffffff};
        r.opaque = AllOpaque(p.Data(), static_cast<std::size_t>(p.Width()) * static_cast<std::size_t>(p.Height()));
        g.rasters.push_back(std::move(r));
        return &g.rasters.back();
    }
    // An SVG is rasterised at the size it is drawn, so it stays crisp and is copied unscaled.
    const int key = SvgKey(t, pixelsPerTexelX, pixelsPerTexelY);
    GpuRaster* nearest = NearestSvgCopy(g, t.version(), key);
    // A nearer copy asked for while the size moved has landed: uploaded, and drawn from.
    if (g.askedKey != 0 && (!nearest || nearest->key != g.askedKey) && std::abs(g.askedKey - key) < std::abs((nearest ? nearest->key : 0) - key) &&
        svgs_->Find(t.svgDocument(), g.askedKey) && RasterSvg(t, g.askedKey))
        nearest = NearestSvgCopy(g, t.version(), key);
    if (nearest && nearest->key == key) {
        nearest->lastUsed = useClock_;
        return nearest;
    }
    // Made already (or just now, asked for before drawing): only the upload is left.
    if (svgs_->Find(t.svgDocument(), key)) return RasterSvg(t, key);
    if (nearest) {  // the sharper copy comes in a later frame
        nearest->lastUsed = useClock_;
        drewStandIn_ = true;
        return nearest;
    }
    return RasterSvg(t, key);  // nothing to show it with yet: made now
}

GpuRaster* Renderer::RasterSvg(Texture& t, int width) {
    GpuCopies& g = t.gpu();
    const std::shared_ptr<const SvgRaster> raster = svgs_->Get(t.svgDocument(), width);
    sdl::Ptr<SDL_Texture> tex(raster && raster->surface ? Upload(display_->renderer(), raster->surface.get()) : nullptr);
    if (!tex) {
        g.failed = true;
        world_.log().Error("cannot draw an SVG picture at " + std::to_string(width) + " pixels wide: " +
                           (raster && !raster->error.empty() ? raster->error : sdl::LastError()));
        return nullptr;
    }
    const SDL_Surface& s = *raster->surface;
    Keep(t, GpuRaster{std::move(tex), s.w, s.h, t.version(), useClock_, width, raster->opaque, 0xffffffff});
    return &g.rasters.back();
}

void Renderer::AskForSvgCopies(const std::vector<DrawItem>& items) {
    for (const DrawItem& item : items) {
        if (item.kind != DrawItem::Kind::Sprite || !item.texture->IsVector()) continue;
        Texture& t = *item.texture;
        GpuCopies& g = t.gpu();
        g.ForgetIfStale(display_->token());
        if (g.failed || t.Width() <= 0 || t.Height() <= 0) continue;
        if (g.wantedAt != useClock_) {
            // Swapped, not moved: both lists keep their capacity from frame to frame.
            std::swap(g.wantedBefore, g.wanted);
            g.wanted.clear();
            g.wantedAt = useClock_;
        }
        const int key = SvgKey(t, item.w / item.srcW, item.h / item.srcH);
        g.wanted.push_back(key);
        const SvgDocument& doc = t.svgDocument();
        const GpuRaster* nearest = NearestSvgCopy(g, t.version(), key);
        if (nearest && nearest->key == key) {
            // Shown as it is, or tinted from a copy made already: nothing to make.
            const bool tintMade = std::any_of(g.rasters.begin(), g.rasters.end(), [&](const GpuRaster& r) {
                return r.key == key && r.tint == item.rgba && r.version == t.version();
            });
            if (item.rgba == 0xffffffff || tintMade) continue;
        }
        if (svgs_->Known(doc, key)) continue;
        // Nothing to show it with: made in this frame, by the workers and this thread at once.
        if (!nearest) {
            svgs_->Request(doc, key);
            continue;
        }
        const bool settled = std::find(g.wantedBefore.begin(), g.wantedBefore.end(), key) != g.wantedBefore.end();
        const bool inFlight = g.askedKey != 0 && svgs_->Known(doc, g.askedKey) && !svgs_->Find(doc, g.askedKey);
        if (settled || (!inFlight && Far(nearest->key, key))) {
            svgs_->Request(doc, key);
            g.askedKey = key;
        }
    }
}

std::int64_t Renderer::svgRasterisations() const { return svgs_->rasterised(); }

std::size_t Renderer::PendingRasterisations() const { return svgs_->Pending() + (standInShown_ ? 1 : 0); }

std::size_t Renderer::RasterisationsOnWorkers() const { return svgs_->Pending(); }

void Renderer::DrawSprite(const DrawItem& item) {
    Texture& t = *item.texture;
    GpuRaster* raster = RasterFor(t, item.w / item.srcW, item.h / item.srcH, item.rgba);
    if (!raster) return;
    SDL_Texture* tex = raster->texture.get();
    const float kx = static_cast<float>(raster->width) / static_cast<float>(t.Width());
    const float ky = static_cast<float>(raster->height) / static_cast<float>(t.Height());
    const bool whole = item.srcX == 0 && item.srcY == 0 && item.srcW == static_cast<float>(t.Width()) &&
                       item.srcH == static_cast<float>(t.Height());
    const SDL_Rect src{static_cast<int>(std::lround(item.srcX * kx)), static_cast<int>(std::lround(item.srcY * ky)),
                       static_cast<int>(std::lround(item.srcW * kx)), static_cast<int>(std::lround(item.srcH * ky))};
    // The tint is in the copy (or, if making it failed, applied by SDL).
    Tint(tex, raster->tint == item.rgba ? 0xffffffff : item.rgba);
    // Opaque art needs no blending: a plain copy, several times faster in software.
    SDL_SetTextureBlendMode(tex, raster->opaque && raster->tint == item.rgba ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_FRect dst{item.cx - item.w / 2, item.cy - item.h / 2, item.w, item.h};
    const float srcW = whole ? static_cast<float>(raster->width) : static_cast<float>(src.w);
    const float srcH = whole ? static_cast<float>(raster->height) : static_cast<float>(src.h);
    if (item.angle == 0 && std::abs(dst.w - srcW) < 0.5f && std::abs(dst.h - srcH) < 0.5f) {
        // Drawn at the copy's own size: on whole pixels, an unscaled copy.
        dst = {std::round(dst.x), std::round(dst.y), srcW, srcH};
    }
    Copy(display_->renderer(), tex, whole ? nullptr : &src, dst, item.angle, nullptr, item.flipY ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE,
         tracer_.get());
}

void Renderer::DrawRect(const DrawItem& item) {
    if (item.angle == 0) {
        SDL_Renderer* r = display_->renderer();
        SDL_SetRenderDrawBlendMode(r, Channel(item.rgba, 0) == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, Channel(item.rgba, 24), Channel(item.rgba, 16), Channel(item.rgba, 8), Channel(item.rgba, 0));
        const SDL_FRect rect{item.cx - item.w / 2, item.cy - item.h / 2, item.w, item.h};
        if (tracer_) tracer_->Fill(r, rect);
        SDL_RenderFillRectF(r, &rect);
        return;
    }
    Tint(white_.get(), item.rgba);
    const SDL_FRect dst{item.cx - item.w / 2, item.cy - item.h / 2, item.w, item.h};
    Copy(display_->renderer(), white_.get(), nullptr, dst, item.angle, nullptr, SDL_FLIP_NONE, tracer_.get());
}

void Renderer::DrawText(const DrawItem& item) {
    TextEntry& e = texts_->entries[item.text];
    e.lastUsed = useClock_;
    if (!e.made) {
        e.made = true;
        sdl::Ptr<SDL_Surface> block = item.text.text.empty() ? nullptr : RenderTextBlock(*fonts_, item.text);
        if (block) {
            e.texture = Upload(display_->renderer(), block.get());
            e.width = block->w;
            e.height = block->h;
        }
    }
    const float bw = e.texture ? static_cast<float>(e.width) : 0, bh = e.texture ? static_cast<float>(e.height) : 0;
    // A line kept in its box shows its last box-width of pixels, from the box's left edge.
    const bool cut = item.clipToBox && bw > item.w;
    const float shownW = cut ? std::floor(item.w) : bw;
    const float left = cut ? item.cx - item.w / 2
                       : item.text.align == Label::Align::Left  ? item.cx - item.w / 2
                       : item.text.align == Label::Align::Right ? item.cx + item.w / 2 - bw
                                                                : item.cx - bw / 2;
    // Whole pixels keep the glyphs sharp.
    const SDL_FRect dst{std::round(left), std::round(item.cy - bh / 2), shownW, bh};
    if (e.texture) {
        const SDL_FPoint centre{item.cx - dst.x, item.cy - dst.y};
        const SDL_Rect src{static_cast<int>(bw - shownW), 0, static_cast<int>(shownW), e.height};
        Copy(display_->renderer(), e.texture.get(), cut ? &src : nullptr, dst, item.angle, &centre, SDL_FLIP_NONE, tracer_.get());
    }
    if (item.caret) DrawCaret(item, dst.x + shownW);
}

void Renderer::DrawCaret(const DrawItem& item, float afterText) {
    // A bar of the text's colour, about as tall as a capital letter and a twelfth as wide.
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
    DrawRect(bar);
}

DrawTrace Renderer::TraceFrame() {
    tracer_ = std::make_unique<DrawTraceRecorder>(frameWidth_, frameHeight_);
    invalid_ = true;
    try {
        RenderFrame();
        DrawTrace trace = tracer_->Finish(display_->renderer(), frame_.get());
        tracer_.reset();
        return trace;
    } catch (...) {
        tracer_.reset();
        throw;
    }
}

void Renderer::Present() {
    if (display_->headless()) return;
    SDL_Renderer* r = display_->renderer();
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, frame_.get(), nullptr, nullptr);
    SDL_RenderPresent(r);
}

const Picture& Renderer::ReadFrame() {
    if (!frame_ || readBackOf_ == framesDrawn_) return readBack_;
    // The last read's storage is reused when the size is the same: a fresh frame-sized buffer
    // costs as much again in page faults as the read itself.
    const bool sameSize = readBack_.Width() == targetWidth_ && readBack_.Height() == targetHeight_ &&
                          readBack_.Pixels().size() == readBack_.Stride() * static_cast<std::size_t>(targetHeight_);
    Picture p = sameSize ? std::move(readBack_) : Picture(targetWidth_, targetHeight_);
    readBack_ = Picture();
    readBackOf_ = -1;
    SDL_Renderer* r = display_->renderer();
    SDL_SetRenderTarget(r, frame_.get());
    // The frame's own format comes back as a plain copy; SDL's conversion to RGBA on the way
    // costs five times as much as the byte swap below (a capture is read in the frame that asks).
    constexpr bool kLittleEndian = std::endian::native == std::endian::little;
    const Uint32 format = kLittleEndian ? kFormat : static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32);
    if (SDL_RenderReadPixels(r, nullptr, format, p.Data(), static_cast<int>(p.Stride())) != 0) {
        world_.log().Error("cannot read the rendered frame back: " + sdl::LastError());
        readBack_ = Picture();  // no frame rather than a half-read one
        return readBack_;
    }
    if constexpr (kLittleEndian) SwapRedAndBlueInSlices(p.Data(), p.Pixels().size() / 4);
    readBack_ = std::move(p);
    readBackOf_ = framesDrawn_;
    return readBack_;
}

Picture Renderer::TakeFrame() {
    ReadFrame();
    Picture frame = std::move(readBack_);
    readBack_ = Picture();
    readBackOf_ = -1;
    return frame;
}

std::filesystem::path Renderer::CapturePath(const std::string& path) const {
    std::filesystem::path p(path);
    if (p.is_relative())
        if (const DataFolderPath* data = world_.Find<DataFolderPath>()) return data->path / p;
    return p;
}

void Renderer::CaptureScreenshotToFile(const std::string& path, CaptureFinished finished) {
    if (path.empty()) {
        const std::string error = "screen capture: no file name given; name the PNG file to write";
        world_.log().Error(error);
        if (finished) finished(error);
        return;
    }
    captureRequests_.push_back({CapturePath(path), std::move(finished)});
}

std::size_t Renderer::PendingCaptures() const { return captureRequests_.size() + writer_.Pending(); }

void Renderer::WaitForCaptures() {
    writer_.WaitIdle();
    ReportCaptureErrors();
}

void Renderer::EndOfFrame() {
    ReportCaptureErrors();
    if (captureRequests_.empty()) return;
    const Picture& frame = ReadFrame();
    std::vector<CaptureRequest> requests;
    requests.swap(captureRequests_);
    for (auto& r : requests) {
        if (frame.Empty()) {
            const std::string error = "screen capture " + r.path.string() + ": no frame has been drawn yet";
            world_.log().Error(error);
            if (r.finished) r.finished(error);
            continue;
        }
        CaptureWriter::Finished told;
        if (r.finished)
            told = [this, finished = std::move(r.finished)](const std::string& error) {
                std::lock_guard lock(errorsMutex_);
                captureOutcomes_.emplace_back(finished, error);
            };
        writer_.Write(frame, r.path, std::move(told));
    }
}

bool Renderer::SaveFrameNow(const std::filesystem::path& path, std::string& error) {
    const Picture& frame = ReadFrame();
    if (frame.Empty()) {
        error = "no frame has been drawn yet";
        return false;
    }
    const std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        error = "the folder " + folder.string() + " does not exist; create it first";
        return false;
    }
    writer_.Write(frame, path);
    writer_.WaitIdle();
    std::lock_guard lock(errorsMutex_);
    const std::string name = path.string();
    for (auto it = captureErrors_.begin(); it != captureErrors_.end(); ++it)
        if (it->find(name) != std::string::npos) {
            error = *it;
            captureErrors_.erase(it);
            return false;
        }
    return true;
}

void Renderer::ReportCaptureErrors() {
    std::vector<std::string> errors;
    std::vector<std::pair<CaptureFinished, std::string>> outcomes;
    {
        std::lock_guard lock(errorsMutex_);
        errors.swap(captureErrors_);
        outcomes.swap(captureOutcomes_);
    }
    for (auto& e : errors) world_.log().Error(e);
    for (auto& [finished, error] : outcomes) finished(error);
}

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
