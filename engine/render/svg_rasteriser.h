#pragma once
// Rasterises SVG documents at the sizes they are drawn, on worker threads, and keeps what it
// made, so that a document is rasterised once per size however often it is drawn, tinted or
// uploaded again. Internal to the renderer; SDL surfaces only (the GPU copies are the
// renderer's).
//
// The main thread asks for rasters ahead (Request) and takes them when drawing (Find, or Get,
// which waits, doing queued work itself rather than idling). A raster may be asked for with a
// tint (RGBA, multiplied into every pixel), made on a worker from the untinted raster.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/render/raster_workers.h"
#include "engine/render/sdl_handles.h"

namespace engine {

// One rasterisation: ARGB8888 pixels, or no surface when the document could not be drawn.
struct SvgRaster {
    sdl::Ptr<SDL_Surface> surface;
    bool opaque = false;  // every pixel fully opaque
    std::string error;    // why there is no surface
};

using SvgDocument = std::shared_ptr<const std::string>;

inline constexpr std::uint32_t kNoTint = 0xffffffff;

// Multiplies the tint (RGBA) into every pixel of an ARGB8888 surface.
void MultiplyTint(SDL_Surface& s, std::uint32_t tint);

class SvgRasteriser {
public:
    // `threads` workers (0: everything is rasterised on the calling thread, in Get); rasters
    // kept up to about `keepBytes` of pixels, those used longest ago dropped first.
    SvgRasteriser(int threads, std::size_t keepBytes);
    ~SvgRasteriser();
    SvgRasteriser(const SvgRasteriser&) = delete;
    SvgRasteriser& operator=(const SvgRasteriser&) = delete;

    // The raster of the document at that width and tint if it is made; nullptr if not (yet).
    std::shared_ptr<const SvgRaster> Find(const SvgDocument& doc, int width, std::uint32_t tint = kNoTint);
    // Starts making it on a worker, unless it is made or asked for already (with no workers:
    // makes it now).
    void Request(const SvgDocument& doc, int width, std::uint32_t tint = kNoTint);
    // Made or asked for (and not yet dropped).
    bool Known(const SvgDocument& doc, int width, std::uint32_t tint = kNoTint);
    // The untinted raster made at the width nearest this one, and that width; {0, nullptr} when
    // none is made.
    std::pair<int, std::shared_ptr<const SvgRaster>> FindNearest(const SvgDocument& doc, int width);
    // Made or asked for, untinted, at some width within `ratio` of this one (either way).
    bool KnownNear(const SvgDocument& doc, int width, float ratio);
    // The raster, made now if needed (a request still queued is taken off the queue and made
    // here; one a worker is making is waited for).
    std::shared_ptr<const SvgRaster> Get(const SvgDocument& doc, int width, std::uint32_t tint = kNoTint);

    // Requests not yet made.
    std::size_t Pending() const;
    bool HasWorkers() const { return !workers_.empty(); }
    // Bytes of pixels kept now.
    std::size_t KeptBytes() const;
    // True when a request was finished by a worker since the last call.
    bool TakeFinished();
    // Documents rasterised so far, counting every size (tests: nothing is made twice).
    std::int64_t rasterised() const;
    // Tinted copies made so far, and of those the ones made by a caller of Get rather than a
    // worker.
    std::int64_t tinted() const;
    std::int64_t tintedByCaller() const;

    // Rasterises now, on this thread.
    static SvgRaster Rasterise(const std::string& doc, int width);

private:
    using Key = std::tuple<const std::string*, int, std::uint32_t>;
    struct Entry {
        SvgDocument doc;  // keeps the key's address from being reused
        std::shared_ptr<const SvgRaster> raster;  // null until made
        bool started = false;
        std::uint64_t lastUsed = 0;
    };
    void Work();
    // Rasterises, or for a tinted key tints the untinted raster (made first if need be).
    SvgRaster Make(const SvgDocument& doc, const Key& key);
    void Store(const Key& key, SvgRaster raster);
    // Drops the rasters used longest ago, past the budget, but never `keep` (just made).
    void DropOldLocked(const Key& keep);
    static std::size_t Bytes(const SvgRaster& r);

    mutable std::mutex mutex_;
    std::condition_variable wake_;       // workers: a request is queued, or stop_ was set
    std::condition_variable done_;       // Get: a raster was made
    std::map<Key, Entry> entries_;
    std::deque<Key> queue_;
    std::size_t keepBytes_;
    std::size_t bytes_ = 0;
    std::uint64_t clock_ = 0;
    std::int64_t rasterised_ = 0, tinted_ = 0, tintedByCaller_ = 0;
    bool finished_ = false;
    bool stop_ = false;  // under mutex_: the workers end
    RasterWorkers workers_;  // joined by the destructor
};

}  // namespace engine
