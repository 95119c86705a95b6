#pragma once
// Labels' text drawn into pictures on worker threads, ahead of the frame that shows it, so that
// the main thread only uploads it. Each worker has fonts of its own: a font keeps a glyph cache
// that two threads must not use at once. Internal to the renderer.
//
// The main thread asks ahead (Request) and takes pictures when drawing (Take, or Get, which
// draws here with the caller's fonts what no worker has started, and waits for what one has).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/render/raster_workers.h"
#include "engine/render/sdl_handles.h"
#include "engine/render/text_style.h"

namespace engine {

class FontLibrary;

// A label's text drawn: ARGB8888 pixels, or no surface when nothing would show.
struct TextRaster {
    sdl::Ptr<SDL_Surface> surface;
};

class TextRasteriser {
public:
    // `threads` workers (0: everything is drawn by the caller, in Get); pictures drawn and not
    // taken yet are kept up to about `keepBytes`, those asked for longest ago dropped first.
    TextRasteriser(int threads, std::size_t keepBytes);
    ~TextRasteriser();
    TextRasteriser(const TextRasteriser&) = delete;
    TextRasteriser& operator=(const TextRasteriser&) = delete;

    // Starts drawing it on a worker unless it is drawn or asked for already (with no workers,
    // nothing is asked: Get draws it when it is needed).
    void Request(const TextStyle& style);
    // Drawn or asked for, and not taken yet.
    bool Known(const TextStyle& style) const;
    // The picture if it is drawn, handed over (the rasteriser forgets it); nothing if not (yet).
    std::optional<TextRaster> Take(const TextStyle& style);
    // The picture, handed over: a request still queued is taken off the queue and drawn here
    // with `fonts`, one a worker is drawing is waited for.
    TextRaster Get(FontLibrary& fonts, const TextStyle& style);

    // Pictures drawn and not taken, in bytes of pixels.
    std::size_t WaitingBytes() const;
    // Requests not drawn yet.
    std::size_t Pending() const;
    bool HasWorkers() const { return !workers_.empty(); }
    // Texts drawn so far, and of those the ones drawn by the caller of Get (tests, benchmarks).
    std::int64_t drawn() const;
    std::int64_t drawnByCaller() const;

private:
    struct Entry {
        std::optional<TextRaster> raster;  // empty until drawn
        bool started = false;
        std::uint64_t asked = 0;  // when, for dropping the oldest past the budget
    };
    using Entries = std::unordered_map<TextStyle, Entry, TextStyleHash>;
    void Work(FontLibrary& fonts);
    void Store(const TextStyle& style, TextRaster raster);
    void DropOldLocked();
    static std::size_t Bytes(const TextRaster& r);

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // workers: a request is queued, or stop_ was set
    std::condition_variable done_;  // Get: a picture was drawn
    Entries entries_;
    std::deque<TextStyle> queue_;
    std::size_t keepBytes_;
    std::size_t bytes_ = 0;
    std::uint64_t clock_ = 0;
    std::int64_t drawn_ = 0, drawnByCaller_ = 0;
    bool stop_ = false;
    std::vector<std::unique_ptr<FontLibrary>> fonts_;  // one per worker, outlives them
    RasterWorkers workers_;  // joined by the destructor
};

}  // namespace engine
