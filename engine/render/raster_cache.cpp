#include "engine/render/raster_cache.h"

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
constexpr std::uint32_t kNoTint = 0xffffffff;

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

// Multiplies the tint into every pixel of an ARGB8888 surface.
void MultiplyTint(SDL_Surface& s, std::uint32_t tint) {
    const Uint32 mr = Channel(tint, 24), mg = Channel(tint, 16), mb = Channel(tint, 8), ma = Channel(tint, 0);
    for (int y = 0; y < s.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s.pixels) + static_cast<std::ptrdiff_t>(y) * s.pitch);
        for (int x = 0; x < s.w; ++x) {
            const Uint32 v = row[x];
            const Uint32 a = ((v >> 24) * ma + 127) / 255, r = (((v >> 16) & 0xff) * mr + 127) / 255;
            const Uint32 g = (((v >> 8) & 0xff) * mg + 127) / 255, b = ((v & 0xff) * mb + 127) / 255;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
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

RasterCache::RasterCache(SDL_Renderer* renderer, std::shared_ptr<const void> device, Logger& log)
    : renderer_(renderer), device_(std::move(device)), log_(log),
      svgs_(std::make_unique<SvgRasteriser>(RasteriserThreads(), kKeepRasterBytes)) {}

RasterCache::~RasterCache() = default;

void RasterCache::BeginFrame(const std::vector<DrawItem>& items) {
    ++clock_;
    AskForSvgCopies(items);
}

bool RasterCache::EndFrame() { return std::exchange(drewStandIn_, false); }

bool RasterCache::ChangedSinceLastFrame() { return svgs_->TakeFinished() || svgs_->Pending() > 0; }

std::int64_t RasterCache::svgRasterisations() const { return svgs_->rasterised(); }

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
        // The tint is multiplied into a copy of the kept raster; until it is there (asked for
        // before drawing), SDL tints the untinted copy (slower).
        const std::shared_ptr<const SvgRaster> raster = svgs_->Find(t.svgDocument(), base.key);
        if (!raster || !raster->surface) return &base;
        copy.reset(SDL_DuplicateSurface(raster->surface.get()));
    } else {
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
    GpuRaster r{std::move(tex), copy->w, copy->h, base.version, clock_, base.key, base.opaque && Channel(tint, 0) == 255, tint};
    base.lastUsed = clock_;
    const int key = base.key;
    Keep(t, std::move(r));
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

void RasterCache::AskForSvgCopies(const std::vector<DrawItem>& items) {
    for (const DrawItem& item : items) {
        if (item.kind != DrawItem::Kind::Sprite || !item.texture->IsVector()) continue;
        Texture& t = *item.texture;
        GpuCopies& g = t.gpu();
        g.ForgetIfStale(device_);
        if (g.failed || t.Width() <= 0 || t.Height() <= 0) continue;
        if (g.wantedAt != clock_) {
            g.wantedBefore = std::move(g.wanted);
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

}  // namespace engine
