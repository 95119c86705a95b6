#pragma once
// The GPU copies art is drawn from: one per picture, one per size an SVG is drawn at (made on
// the worker threads of an SvgRasteriser, ahead of the frame that draws it where it can), and
// one per tint, with the tint multiplied in. Copies not drawn for a while are dropped. Internal
// to the renderer, which calls BeginFrame with a frame's items before drawing them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/sdl_handles.h"
#include "engine/render/svg_rasteriser.h"

namespace engine {

class Logger;
class Texture;
struct GpuRaster;
struct GpuCopies;

// Every copy is kept in the frame's own pixel format, so that drawing it needs no conversion
// (in software, a copy between equal formats takes the fast blitters).
constexpr Uint32 kFramePixelFormat = SDL_PIXELFORMAT_ARGB8888;

// A texture of the surface's pixels in the frame's format, blended and linearly scaled;
// nullptr when SDL cannot make it.
sdl::Ptr<SDL_Texture> UploadSurface(SDL_Renderer* r, SDL_Surface* surface);

class RasterCache {
public:
    // `device` lives as long as `renderer` (see GpuCopies). With `standIns` (a window), art
    // whose tinted copy is still being made is drawn tinted by SDL meanwhile; without (headless
    // frames, which are read), the frame waits for the copy.
    RasterCache(SDL_Renderer* renderer, std::shared_ptr<const void> device, Logger& log, bool standIns);
    ~RasterCache();
    RasterCache(const RasterCache&) = delete;
    RasterCache& operator=(const RasterCache&) = delete;

    // Before a frame is drawn: counts the frame and asks the rasteriser, ahead, for the SVG
    // copies its items want.
    void BeginFrame(const std::vector<DrawItem>& items);
    // The GPU copy to draw the texture with at that many frame pixels per texture pixel, with
    // that tint (white: none); makes or refreshes it when needed. nullptr when it cannot be drawn.
    GpuRaster* RasterFor(Texture& texture, float pixelsPerTexelX, float pixelsPerTexelY, std::uint32_t tint);
    // Asks the worker threads for the SVG copies these items (not drawn yet: a hidden panel's)
    // would be drawn with, a few at a time while the workers have nothing else to do and the
    // rasteriser has room, so they are made before they are needed. Returns how many were asked,
    // or 1 while the workers are busy with art wanted now (the list is not done with yet).
    std::size_t Prefetch(const std::vector<DrawItem>& items);
    // After a frame is drawn: true when it drew some art from a copy made for another size
    // (its own size is asked for in the next frames, so the frame is worth drawing again).
    bool EndFrame();

    // True when a copy a drawn item waits for is being made or has just been made: the next
    // frame should be drawn. Copies made ahead (Prefetch) do not count.
    bool ChangedSinceLastFrame();
    // Copies drawn items wait for.
    std::size_t Awaited() const { return awaited_.size(); }
    // Frames counted by BeginFrame (for dropping things not drawn for a while).
    std::uint64_t frameClock() const { return clock_; }

    // SVG rasterisations made so far, at every size.
    std::int64_t svgRasterisations() const;
    // SVG copies the worker threads are still making.
    std::size_t RasterisationsOnWorkers() const;
    // Tinted copies made on the main thread (the rest are made on the workers).
    std::int64_t TintsMadeOnMainThread() const;

    // Copies and text pictures unused for this many drawn frames are dropped.
    static constexpr std::uint64_t kKeepUnused = 600;

private:
    GpuRaster* BaseRaster(Texture& texture, float pixelsPerTexelX, float pixelsPerTexelY);
    GpuRaster* PictureRaster(Texture& texture);
    GpuRaster* UploadSvg(Texture& texture, int width);
    GpuRaster* Tinted(Texture& texture, GpuRaster& base, std::uint32_t tint);
    GpuRaster* KeepTinted(Texture& texture, GpuRaster& base, GpuRaster tinted);
    void AskForSvgCopies(const std::vector<DrawItem>& items);
    // Notes that a look ahead found the texture's art at that width; true when it has held
    // there (`toConfirm` is set when a new width needs a second look).
    static bool SeenAhead(GpuCopies& g, int key, bool& toConfirm);
    void Keep(Texture& texture, GpuRaster raster);
    // Asks the rasteriser for a copy a drawn item waits for.
    void Await(const SvgDocument& doc, int width, std::uint32_t tint = kNoTint);

    SDL_Renderer* renderer_;
    std::shared_ptr<const void> device_;
    Logger& log_;
    bool standIns_;
    std::unique_ptr<SvgRasteriser> svgs_;  // rasterises on worker threads; keeps what it made
    std::uint64_t clock_ = 0;
    std::size_t prefetchFrom_ = 0;  // where the last Prefetch stopped in its list
    struct AwaitedCopy {
        SvgDocument doc;
        int width;
        std::uint32_t tint;
    };
    std::vector<AwaitedCopy> awaited_;
    std::int64_t pictureTints_ = 0;  // tinted copies of pictures (not SVGs), made on the main thread
    bool drewStandIn_ = false;  // this frame drew some art from a copy made for another size
};

}  // namespace engine
