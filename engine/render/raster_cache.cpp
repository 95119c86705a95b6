#include "engine/render/raster_cache.h"

#include <utility>
#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/core/log.h"
#include "engine/render/gpu_copies.h"
#include "engine/render/svg_rasteriser.h"
#include "engine/render/texture.h"

namespace engine {

namespace {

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

Uint32 Channel(std::uint32_t rgba, int shift) { return (rgba >> shift) & 0xff; }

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
        if (raster.version != version || raster.tint != kNoTint) continue;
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

sdl::Ptr<SDL_Texture> UploadSurface(SDL_Renderer* r, SDL_Surface* surface) {
    sdl::Ptr<SDL_Surface> converted;
    if (surface->format->format != kFramePixelFormat) {
        converted.reset(SDL_ConvertSurfaceFormat(surface, kFramePixelFormat, 0));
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

RasterCache::RasterCache(SDL_Renderer* renderer, std::shared_ptr<const void> device, Logger& log, bool standIns)
    : renderer_(renderer), device_(std::move(device)), log_(log), standIns_(standIns),
      svgs_(std::make_unique<SvgRasteriser>(RasteriserThreads(), kKeepRasterBytes)) {}

RasterCache::~RasterCache() = default;

void RasterCache::BeginFrame(const std::vector<DrawItem>& items) {
    ++clock_;
    AskForSvgCopies(items);
}

bool RasterCache::EndFrame() { return std::exchange(drewStandIn_, false); }

bool RasterCache::ChangedSinceLastFrame() {
    svgs_->TakeFinished();
    if (awaited_.empty()) return false;
    // Still being made, or just made (and drawn with in the frame this asks for).
    std::erase_if(awaited_, [this](const AwaitedCopy& a) { return !svgs_->Known(a.doc, a.width, a.tint) || svgs_->Find(a.doc, a.width, a.tint); });
    return true;
}

void RasterCache::Await(const SvgDocument& doc, int width, std::uint32_t tint) {
    svgs_->Request(doc, width, tint);
    if (!svgs_->Find(doc, width, tint)) awaited_.push_back({doc, width, tint});
}

std::int64_t RasterCache::svgRasterisations() const { return svgs_->rasterised(); }

std::int64_t RasterCache::TintsMadeOnMainThread() const { return pictureTints_ + svgs_->tintedByCaller(); }

std::size_t RasterCache::RasterisationsOnWorkers() const { return svgs_->Pending(); }

GpuRaster* RasterCache::RasterFor(Texture& t, float pixelsPerTexelX, float pixelsPerTexelY, std::uint32_t tint) {
    GpuRaster* base = BaseRaster(t, pixelsPerTexelX, pixelsPerTexelY);
    if (!base || tint == kNoTint) return base;
    // SDL's software blitter is many times slower with a colour or alpha modulation than
    // without, so tinted art is drawn from a copy with the tint multiplied in.
    for (auto& r : t.gpu().rasters)
        if (r.key == base->key && r.version == base->version && r.tint == tint) {
            r.lastUsed = clock_;
            return &r;
        }
    return Tinted(t, *base, tint);
}

GpuRaster* RasterCache::Tinted(Texture& t, GpuRaster& base, std::uint32_t tint) {
    sdl::Ptr<SDL_Surface> copy;
    if (t.IsVector()) {
        // A worker multiplies the tint into a copy of the kept raster (asked for before
        // drawing); until it lands, SDL tints the untinted copy (slower, the same to the eye).
        // Frames that are read (headless) wait for it.
        std::shared_ptr<const SvgRaster> raster = svgs_->Find(t.svgDocument(), base.key, tint);
        // A copy whose raster was let go (a stand-in size) is not rasterised again for a tint.
        if (!raster && !svgs_->Find(t.svgDocument(), base.key)) return &base;
        if (!raster && standIns_ && svgs_->HasWorkers()) {
            if (std::none_of(awaited_.begin(), awaited_.end(), [&](const AwaitedCopy& a) { return a.doc == t.svgDocument() && a.width == base.key && a.tint == tint; }))
                Await(t.svgDocument(), base.key, tint);
            return &base;
        }
        if (!raster) raster = svgs_->Get(t.svgDocument(), base.key, tint);
        if (!raster || !raster->surface) return &base;
        sdl::Ptr<SDL_Texture> tex(UploadSurface(renderer_, raster->surface.get()));
        if (!tex) return &base;
        return KeepTinted(t, base, GpuRaster{std::move(tex), raster->surface->w, raster->surface->h, base.version, clock_, base.key, raster->opaque, tint});
    } else {
        ++pictureTints_;
        const Picture& p = t.picture();
        copy.reset(SDL_CreateRGBSurfaceWithFormat(0, p.Width(), p.Height(), 32, kFramePixelFormat));
        if (copy)
            SDL_ConvertPixels(p.Width(), p.Height(), SDL_PIXELFORMAT_RGBA32, p.Data(), static_cast<int>(p.Stride()), kFramePixelFormat,
                              copy->pixels, copy->pitch);
    }
    if (!copy) return &base;
    MultiplyTint(*copy, tint);
    sdl::Ptr<SDL_Texture> tex(UploadSurface(renderer_, copy.get()));
    if (!tex) return &base;
    return KeepTinted(t, base, GpuRaster{std::move(tex), copy->w, copy->h, base.version, clock_, base.key, base.opaque && Channel(tint, 0) == 255, tint});
}

GpuRaster* RasterCache::KeepTinted(Texture& t, GpuRaster& base, GpuRaster tinted) {
    base.lastUsed = clock_;
    const int key = base.key;
    const std::uint32_t tint = tinted.tint;
    Keep(t, std::move(tinted));
    for (auto& k : t.gpu().rasters)
        if (k.key == key && k.tint == tint) return &k;
    return nullptr;
}

void RasterCache::Keep(Texture& t, GpuRaster raster) {
    GpuCopies& g = t.gpu();
    // Copies not drawn for a while go; past the cap, the one drawn longest ago.
    std::erase_if(g.rasters, [this](const GpuRaster& r) { return r.lastUsed + kKeepUnused < clock_; });
    if (g.rasters.size() >= kRastersPerTexture)
        g.rasters.erase(std::min_element(g.rasters.begin(), g.rasters.end(), [](auto& a, auto& b) { return a.lastUsed < b.lastUsed; }));
    g.rasters.push_back(std::move(raster));
}

GpuRaster* RasterCache::PictureRaster(Texture& t) {
    GpuCopies& g = t.gpu();
    auto base = std::find_if(g.rasters.begin(), g.rasters.end(), [&](const GpuRaster& r) { return r.tint == kNoTint; });
    if (base != g.rasters.end() && base->version == t.version()) {
        base->lastUsed = clock_;
        return &*base;
    }
    g.rasters.clear();
    const Picture& p = t.picture();
    sdl::Ptr<SDL_Texture> tex(SDL_CreateTexture(renderer_, kFramePixelFormat, SDL_TEXTUREACCESS_STATIC, p.Width(), p.Height()));
    std::vector<std::uint8_t> pixels(p.Pixels().size());
    const int pitch = static_cast<int>(p.Stride());
    if (!tex ||
        SDL_ConvertPixels(p.Width(), p.Height(), SDL_PIXELFORMAT_RGBA32, p.Data(), pitch, kFramePixelFormat, pixels.data(), pitch) != 0 ||
        SDL_UpdateTexture(tex.get(), nullptr, pixels.data(), pitch) != 0) {
        g.failed = true;
        log_.Error("cannot draw a " + std::to_string(p.Width()) + "x" + std::to_string(p.Height()) + " picture: " + sdl::LastError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex.get(), SDL_ScaleModeLinear);
    GpuRaster r{std::move(tex), p.Width(), p.Height(), t.version(), clock_, 0, false, kNoTint};
    r.opaque = AllOpaque(p.Data(), static_cast<std::size_t>(p.Width()) * static_cast<std::size_t>(p.Height()));
    g.rasters.push_back(std::move(r));
    return &g.rasters.back();
}

GpuRaster* RasterCache::BaseRaster(Texture& t, float pixelsPerTexelX, float pixelsPerTexelY) {
    GpuCopies& g = t.gpu();
    g.ForgetIfStale(device_);
    g.device = device_;
    if (g.failed || t.Width() <= 0 || t.Height() <= 0) return nullptr;
    if (!t.IsVector()) return PictureRaster(t);
    // An SVG is rasterised at the size it is drawn, so it stays crisp and is copied unscaled.
    const int key = SvgKey(t, pixelsPerTexelX, pixelsPerTexelY);
    GpuRaster* nearest = NearestSvgCopy(g, t.version(), key);
    // A nearer copy asked for while the size moved has landed: uploaded, and drawn from.
    if (g.askedKey != 0 && (!nearest || nearest->key != g.askedKey) &&
        std::abs(g.askedKey - key) < std::abs((nearest ? nearest->key : 0) - key) && svgs_->Find(t.svgDocument(), g.askedKey) &&
        UploadSvg(t, g.askedKey))
        nearest = NearestSvgCopy(g, t.version(), key);
    if (nearest && nearest->key == key) {
        nearest->lastUsed = clock_;
        return nearest;
    }
    // Made already (or just now, asked for before drawing): only the upload is left.
    if (svgs_->Find(t.svgDocument(), key)) return UploadSvg(t, key);
    if (nearest) {  // the sharper copy comes in a later frame
        nearest->lastUsed = clock_;
        drewStandIn_ = true;
        return nearest;
    }
    // Made ahead at another size (a popup's art made where it rests, shown first as it pops
    // in): drawn from that while its own size is made on a worker.
    if (const auto [width, made] = svgs_->FindNearest(t.svgDocument(), key); made && svgs_->Known(t.svgDocument(), key)) {
        drewStandIn_ = true;
        return UploadSvg(t, width);
    }
    return UploadSvg(t, key);  // nothing to show it with yet: made now
}

GpuRaster* RasterCache::UploadSvg(Texture& t, int width) {
    GpuCopies& g = t.gpu();
    const std::shared_ptr<const SvgRaster> raster = svgs_->Get(t.svgDocument(), width);
    sdl::Ptr<SDL_Texture> tex(raster && raster->surface ? UploadSurface(renderer_, raster->surface.get()) : nullptr);
    if (!tex) {
        g.failed = true;
        log_.Error("cannot draw an SVG picture at " + std::to_string(width) +
                   " pixels wide: " + (raster && !raster->error.empty() ? raster->error : sdl::LastError()));
        return nullptr;
    }
    const SDL_Surface& s = *raster->surface;
    Keep(t, GpuRaster{std::move(tex), s.w, s.h, t.version(), clock_, width, raster->opaque, kNoTint});
    return &g.rasters.back();
}

std::size_t RasterCache::Prefetch(const std::vector<DrawItem>& items) {
    // A few at a time, so that art needed now never queues behind much made for later; never
    // past half the rasteriser's budget, so that made-ahead art does not push out art in use.
    // What is made is uploaded ahead too, one copy a call, so the frame that shows it only
    // draws it.
    constexpr std::size_t kPerCall = 4;
    if (!svgs_->HasWorkers() || items.empty()) return 0;
    // Busy with art wanted now: ask again soon rather than take the list as done.
    if (svgs_->Pending() > 0) return 1;
    const bool roomToMake = svgs_->KeptBytes() * 2 <= kKeepRasterBytes;
    std::size_t work = 0;
    bool uploaded = false, toConfirm = false;
    if (prefetchFrom_ >= items.size()) prefetchFrom_ = 0;
    for (std::size_t n = 0; n < items.size() && work < kPerCall; ++n) {
        const DrawItem& item = items[(prefetchFrom_ + n) % items.size()];
        if (item.kind != DrawItem::Kind::Sprite || !item.texture->IsVector()) continue;
        Texture& t = *item.texture;
        GpuCopies& g = t.gpu();
        g.ForgetIfStale(device_);
        g.device = device_;
        if (g.failed || t.Width() <= 0 || t.Height() <= 0) continue;
        const int key = SvgKey(t, item.w / item.srcW, item.h / item.srcH);
        const SvgDocument& doc = t.svgDocument();
        const std::uint32_t tint = item.rgba;
        const bool held = SeenAhead(g, key, toConfirm);
        bool did = false;
        if (!svgs_->Known(doc, key)) {
            if (!roomToMake || (!held && svgs_->KnownNear(doc, key, kFarFromDrawnSize))) continue;
            svgs_->Request(doc, key);
            did = true;
        } else if (tint != kNoTint && roomToMake && held && !svgs_->Known(doc, key, tint)) {
            svgs_->Request(doc, key, tint);  // once its own size is asked for
            did = true;
        }
        // Uploaded ahead: sizes that held, of art the last frame did not draw (art drawn keeps
        // the copies its drawing chose; an animated size would push out, and then upload again,
        // what is made here), when nothing near the size is there to stand in for it.
        GpuRaster* own = NearestSvgCopy(g, t.version(), key);
        if (own && own->key == key) own->lastUsed = clock_;  // kept while what shows it is there to be shown
        const bool drawnNow = g.wantedAt == clock_;
        if (held && !drawnNow && (!own || (own->key != key && Far(own->key, key))) && svgs_->Find(doc, key)) {
            if (uploaded) break;  // one upload a call: the rest in the next
            own = UploadSvg(t, key);
            uploaded = did = true;
        }
        if (own && own->key == key && tint != kNoTint) {
            GpuRaster* tinted = nullptr;
            bool anyTinted = false;
            for (auto& r : g.rasters) {
                anyTinted |= r.tint == tint;
                if (r.key == key && r.tint == tint && r.version == t.version()) tinted = &r;
            }
            if (tinted) {
                tinted->lastUsed = clock_;
            } else if (const auto made = svgs_->Find(doc, key, tint); held && !drawnNow && !anyTinted && made && made->surface) {
                if (uploaded) break;
                sdl::Ptr<SDL_Texture> tex(UploadSurface(renderer_, made->surface.get()));
                if (tex) KeepTinted(t, *own, GpuRaster{std::move(tex), made->surface->w, made->surface->h, t.version(), clock_, key, made->opaque, tint});
                uploaded = did = true;
            }
        }
        if (!did) continue;
        ++work;
        prefetchFrom_ = (prefetchFrom_ + n + 1) % items.size();
    }
    return work > 0 ? work : toConfirm ? 1 : 0;
}

bool RasterCache::SeenAhead(GpuCopies& g, int key, bool& toConfirm) {
    // A size seen in an earlier look as well, with no other size near it seen, has held still:
    // it is made and uploaded at its own size. A size seen once only asks for a copy when none
    // near it is made, and is looked at again in the next frame; sizes that wander (hidden art
    // moving with an animated parent) are drawn from a near copy when shown rather than made
    // at every size.
    const auto near = [key](int k) { return k != key && std::abs(k - key) <= std::max(2, key / 20); };
    const bool seen = std::find(g.aheadSeen.begin(), g.aheadSeen.end(), key) != g.aheadSeen.end();
    const bool wanders = std::any_of(g.aheadSeen.begin(), g.aheadSeen.end(), near);
    if (!seen) {
        constexpr std::size_t kSeenKept = 8;
        g.aheadSeen.reserve(kSeenKept);  // once: the looks that follow allocate nothing
        if (g.aheadSeen.size() >= kSeenKept) g.aheadSeen.erase(g.aheadSeen.begin());
        g.aheadSeen.push_back(key);
        if (!wanders) toConfirm = true;
    }
    return seen && !wanders;
}

void RasterCache::AskForSvgCopies(const std::vector<DrawItem>& items) {
    for (const DrawItem& item : items) {
        if (item.kind != DrawItem::Kind::Sprite || !item.texture->IsVector()) continue;
        Texture& t = *item.texture;
        GpuCopies& g = t.gpu();
        g.ForgetIfStale(device_);
        if (g.failed || t.Width() <= 0 || t.Height() <= 0) continue;
        if (g.wantedAt != clock_) {
            // Swapped, not moved: both lists keep their capacity from frame to frame.
            std::swap(g.wantedBefore, g.wanted);
            g.wanted.clear();
            g.wantedAt = clock_;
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
            if (item.rgba == kNoTint || tintMade) continue;
        }
        // The tint of a size being made or made, on a worker, so drawing only uploads it.
        if (item.rgba != kNoTint && svgs_->Known(doc, key)) svgs_->Request(doc, key, item.rgba);
        if (svgs_->Known(doc, key)) continue;
        // Nothing to show it with: made in this frame, by the workers and this thread at once.
        if (!nearest) {
            Await(doc, key);
            if (item.rgba != kNoTint) svgs_->Request(doc, key, item.rgba);
            continue;
        }
        const bool settled = std::find(g.wantedBefore.begin(), g.wantedBefore.end(), key) != g.wantedBefore.end();
        const bool inFlight = g.askedKey != 0 && svgs_->Known(doc, g.askedKey) && !svgs_->Find(doc, g.askedKey);
        if (settled || (!inFlight && Far(nearest->key, key))) {
            Await(doc, key);
            g.askedKey = key;
        }
    }
}

}  // namespace engine
