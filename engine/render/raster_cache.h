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

namespace engine {

class Logger;
class SvgRasteriser;
class Texture;
struct GpuRaster;

// Every copy is kept in the frame's own pixel format, so that drawing it needs no conversion
// (in software, a copy between equal formats takes the fast blitters).
constexpr Uint32 kFramePixelFormat = SDL_PIXELFORMAT_ARGB8888;

// A texture of the surface's pixels in the frame's format, blended and linearly scaled;
// nullptr when SDL cannot make it.
sdl::Ptr<SDL_Texture> UploadSurface(SDL_Renderer* r, SDL_Surface* surface);

class RasterCache {
public:
    // `device` lives as long as `renderer` (see GpuCopies).
    RasterCache(SDL_Renderer* renderer, std::shared_ptr<const void> device, Logger& log);
    ~RasterCache();
    RasterCache(const RasterCache&) = delete;
    RasterCache& operator=(const RasterCache&) = delete;

    // Before a frame is drawn: counts the frame and asks the rasteriser, ahead, for the SVG
    // copies its items want.
    void BeginFrame(const std::vector<DrawItem>& items);
    // The GPU copy to draw the texture with at that many frame pixels per texture pixel, with
    // that tint (white: none); makes or refreshes it when needed. nullptr when it cannot be drawn.
    GpuRaster* RasterFor(Texture& texture, float pixelsPerTexelX, float pixelsPerTexelY, std::uint32_t tint);
    // After a frame is drawn: true when it drew some art from a copy made for another size
    // (its own size is asked for in the next frames, so the frame is worth drawing again).
    bool EndFrame();

    // True when a sharper copy is being made or has just been made: the next frame should be drawn.
    bool ChangedSinceLastFrame();
    // Frames counted by BeginFrame (for dropping things not drawn for a while).
    std::uint64_t frameClock() const { return clock_; }

    // SVG rasterisations made so far, at every size.
    std::int64_t svgRasterisations() const;
    // SVG copies the worker threads are still making.
    std::size_t RasterisationsOnWorkers() const;

    // Copies and text pictures unused for this many drawn frames are dropped.
    static constexpr std::uint64_t kKeepUnused = 600;

private:
    GpuRaster* BaseRaster(Texture& texture, float pixelsPerTexelX, float pixelsPerTexelY);
    GpuRaster* PictureRaster(Texture& texture);
    GpuRaster* UploadSvg(Texture& texture, int width);
    GpuRaster* Tinted(Texture& texture, GpuRaster& base, std::uint32_t tint);
    void AskForSvgCopies(const std::vector<DrawItem>& items);
    void Keep(Texture& texture, GpuRaster raster);

    SDL_Renderer* renderer_;
    std::shared_ptr<const void> device_;
    Logger& log_;
    std::unique_ptr<SvgRasteriser> svgs_;  // rasterises on worker threads; keeps what it made
    std::uint64_t clock_ = 0;
    bool drewStandIn_ = false;  // this frame drew some art from a copy made for another size
};

}  // namespace engine
