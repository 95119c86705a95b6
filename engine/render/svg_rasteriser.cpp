/*
 * Turns SVG text into ARGB8888 surfaces and keeps them in one map by document address, width and
 * tint. Request adds an empty entry and queues its key; a worker in Work, or a caller in Get,
 * claims the entry by setting started, makes the pixels with the mutex released, and hands them to
 * Store, which publishes them, drops old rasters past the budget and wakes those waiting. A tinted
 * raster is made from the untinted one, so Make goes back through Get. The map, queue, counters
 * and flags are shared under mutex_.
 */
#include "engine/render/svg_rasteriser.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/render/art_disk_cache.h"

namespace engine {

namespace {

// Needs 32-bit ARGB pixels, with alpha in the top byte of each word. Rows are stepped by pitch,
// which may exceed w * 4.
bool AllOpaque(const SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) != 0xff) return false;
    }
    return true;
}

// Height 0 lets SDL_image derive it from the width and the document's proportions. The stream
// reads doc's bytes in place, so it must not outlive doc.
SvgRaster RasteriseNow(const std::string& doc, int width) {
    SvgRaster out;
    sdl::Ptr<SDL_RWops> rw(SDL_RWFromConstMem(doc.data(), static_cast<int>(doc.size())));
    sdl::Ptr<SDL_Surface> raw(rw ? IMG_LoadSizedSVG_RW(rw.get(), width, 0) : nullptr);
    if (raw && raw->w > 0 && raw->h > 0) {
        // The renderer's own format, so that uploading and tinting need no conversion.
        out.surface.reset(raw->format->format == SDL_PIXELFORMAT_ARGB8888 ? raw.release()
                                                                          : SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    }
    if (!out.surface) {
        out.error = sdl::LastError();
        return out;
    }
    out.opaque = AllOpaque(out.surface.get());
    return out;
}

Uint32 Channel(std::uint32_t rgba, int shift) { return (rgba >> shift) & 0xff; }

}  // namespace

// The tint has red in its top byte and the pixels have alpha there, hence the different shifts.
// Adding 127 rounds to nearest: channel 3 by tint 128 gives (384 + 127) / 255 = 2, where plain
// division gives 1.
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

SvgRaster SvgRasteriser::Rasterise(const std::string& doc, int width) {
    // Art kept across starts, when the process keeps it (art_disk_cache.h).
    const std::shared_ptr<const ArtDiskCache> kept = ArtDiskCache::Current();
    if (kept) {
        if (SvgRaster raster; kept->Load(doc, width, raster)) return raster;
    }
    SvgRaster out = RasteriseNow(doc, width);
    if (kept) kept->Store(doc, width, out);
    return out;
}

SvgRasteriser::SvgRasteriser(int threads, std::size_t keepBytes) : keepBytes_(keepBytes) {
    workers_.Start(threads, [this](int) { Work(); });  // fewer, or none: Get makes what none took
}

SvgRasteriser::~SvgRasteriser() {
    {
        // Set under the mutex, or a worker that has tested its condition but not yet slept could
        // miss the wake-up and Join would hang. Requests still queued are left unmade.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    workers_.Join();
}

std::size_t SvgRasteriser::Bytes(const SvgRaster& r) {
    return sdl::PixelBytes(r.surface.get());
}

// Call without mutex_ held, as Get locks it. Making an untinted raster never waits for another
// entry, so waiting here for the base cannot close a circle of waits.
SvgRaster SvgRasteriser::Make(const SvgDocument& doc, const Key& key) {
    const auto [text, width, tint] = key;
    if (tint == kNoTint) return Rasterise(*doc, width);
    const std::shared_ptr<const SvgRaster> base = Get(doc, width);
    SvgRaster out;
    if (!base || !base->surface) {
        out.error = base ? base->error : "the untinted picture was dropped";
        return out;
    }
    // The pixels copied by hand: SDL's own copy goes through the source surface's blit map,
    // which the main thread may be using at the same time to upload it.
    const SDL_Surface& from = *base->surface;
    out.surface.reset(SDL_CreateRGBSurfaceWithFormat(0, from.w, from.h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (out.surface)
        for (int y = 0; y < from.h; ++y)
            std::memcpy(static_cast<Uint8*>(out.surface->pixels) + static_cast<std::ptrdiff_t>(y) * out.surface->pitch,
                        static_cast<const Uint8*>(from.pixels) + static_cast<std::ptrdiff_t>(y) * from.pitch, static_cast<std::size_t>(from.w) * 4);
    if (!out.surface) {
        out.error = sdl::LastError();
        return out;
    }
    MultiplyTint(*out.surface, tint);
    // A tint alpha of 255 leaves 255 as it is; with 254 an opaque pixel falls to (255 * 254 + 127)
    // / 255 = 254.
    out.opaque = base->opaque && Channel(tint, 0) == 255;
    return out;
}

// A document that failed gives a raster without a surface, not nullptr, so callers must check
// both.
std::shared_ptr<const SvgRaster> SvgRasteriser::Find(const SvgDocument& doc, int width, std::uint32_t tint) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find({doc.get(), width, tint});
    if (it == entries_.end() || !it->second.raster) return nullptr;
    it->second.lastUsed = ++clock_;
    return it->second.raster;
}

bool SvgRasteriser::Known(const SvgDocument& doc, int width, std::uint32_t tint) {
    std::lock_guard lock(mutex_);
    return entries_.count({doc.get(), width, tint}) > 0;
}

std::pair<int, std::shared_ptr<const SvgRaster>> SvgRasteriser::FindNearest(const SvgDocument& doc, int width) {
    std::lock_guard lock(mutex_);
    std::pair<int, std::shared_ptr<const SvgRaster>> best{0, nullptr};
    // Width 0 and tint 0 sort before the document's positive widths, so the walk starts at its
    // first entry. Only a strictly smaller distance replaces the best: for 100 with 80 and 120
    // made, 80 is returned.
    for (auto it = entries_.lower_bound({doc.get(), 0, 0}); it != entries_.end() && std::get<0>(it->first) == doc.get(); ++it) {
        const int have = std::get<1>(it->first);
        if (std::get<2>(it->first) != kNoTint || !it->second.raster || !it->second.raster->surface) continue;
        if (!best.second || std::abs(have - width) < std::abs(best.first - width)) best = {have, it->second.raster};
    }
    return best;
}

bool SvgRasteriser::KnownNear(const SvgDocument& doc, int width, float ratio) {
    std::lock_guard lock(mutex_);
    // The map is ordered by document, then width: the document's entries are one run.
    for (auto it = entries_.lower_bound({doc.get(), 0, 0}); it != entries_.end() && std::get<0>(it->first) == doc.get(); ++it) {
        if (std::get<2>(it->first) != kNoTint) continue;
        const float have = static_cast<float>(std::get<1>(it->first)), want = static_cast<float>(width);
        // With ratio 1.25 and width 100, widths 80 to 125 count, whether made, queued or failed.
        if (std::max(have, want) <= ratio * std::min(have, want)) return true;
    }
    return false;
}

void SvgRasteriser::Request(const SvgDocument& doc, int width, std::uint32_t tint) {
    if (workers_.empty()) {  // no thread to hand it to: made now, so nothing waits for ever
        Get(doc, width, tint);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        const Key key{doc.get(), width, tint};
        if (entries_.count(key)) return;
        // The entry exists before a worker can take the key, and its copy of doc keeps the address
        // in the key valid.
        entries_.emplace(key, Entry{doc, nullptr, false, ++clock_});
        queue_.push_back(key);
    }
    wake_.notify_one();
}

std::shared_ptr<const SvgRaster> SvgRasteriser::Get(const SvgDocument& doc, int width, std::uint32_t tint) {
    const Key key{doc.get(), width, tint};
    std::unique_lock lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) it = entries_.emplace(key, Entry{doc, nullptr, false, ++clock_}).first;
    else queue_.erase(std::remove(queue_.begin(), queue_.end(), key), queue_.end());
    it->second.lastUsed = ++clock_;
    if (it->second.raster) return it->second.raster;
    if (!it->second.started) {
        it->second.started = true;
        // Workers ask Get for untinted rasters only: a tint made here is a caller's.
        if (tint != kNoTint) ++tintedByCaller_;
        // Released because Make may call Get again and Store locks the mutex, which is not
        // recursive. Other threads may change the map meanwhile, so the entry is looked up afresh
        // below.
        lock.unlock();
        Store(key, Make(doc, key));
        lock.lock();
    } else {
        // An entry dropped while this thread slept also ends the wait, and nullptr is returned.
        done_.wait(lock, [&] {
            auto e = entries_.find(key);
            return e == entries_.end() || e->second.raster;
        });
    }
    auto e = entries_.find(key);
    return e == entries_.end() ? nullptr : e->second.raster;
}

void SvgRasteriser::Work() {
    for (;;) {
        Key key;
        SvgDocument doc;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            key = queue_.front();
            queue_.pop_front();
            auto it = entries_.find(key);
            if (it == entries_.end() || it->second.started) continue;
            it->second.started = true;
            // Copied so that the text stays alive while the mutex is released, whatever happens to
            // the entry.
            doc = it->second.doc;
        }
        Store(key, Make(doc, key));
    }
}

// Failures are stored too, so a broken document is not tried again while its entry lasts.
void SvgRasteriser::Store(const Key& key, SvgRaster raster) {
    auto made = std::make_shared<const SvgRaster>(std::move(raster));
    {
        std::lock_guard lock(mutex_);
        if (std::get<2>(key) == kNoTint) ++rasterised_;
        else ++tinted_;
        // Told in the same step that makes the copy findable, so no frame can find the copy
        // made yet not know that one was finished.
        finished_ = true;
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            it->second.raster = made;
            it->second.lastUsed = ++clock_;
            bytes_ += Bytes(*made);
            DropOldLocked(key);
        }
    }
    // Callers may be waiting for different keys, so all are woken to test their own.
    done_.notify_all();
}

// Call with mutex_ held. Entries without a raster are passed over, as a thread may be about to
// fill them. With a budget of 100, storing 50 after 60 drops the 60; a lone raster of 120 stays,
// over budget. Anyone still holding a dropped raster's pointer keeps its pixels alive.
void SvgRasteriser::DropOldLocked(const Key& keep) {
    while (bytes_ > keepBytes_) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.raster && it->first != keep && (oldest == entries_.end() || it->second.lastUsed < oldest->second.lastUsed)) oldest = it;
        if (oldest == entries_.end()) return;
        bytes_ -= Bytes(*oldest->second.raster);
        entries_.erase(oldest);
    }
}

std::size_t SvgRasteriser::KeptBytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

// Counts rasters being made as well as those queued.
std::size_t SvgRasteriser::Pending() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e.second.raster; }));
}

// Reading clears the flag. Store sets it for rasters made inside Get too.
bool SvgRasteriser::TakeFinished() {
    std::lock_guard lock(mutex_);
    return std::exchange(finished_, false);
}

std::int64_t SvgRasteriser::rasterised() const {
    std::lock_guard lock(mutex_);
    return rasterised_;
}

std::int64_t SvgRasteriser::tinted() const {
    std::lock_guard lock(mutex_);
    return tinted_;
}

std::int64_t SvgRasteriser::tintedByCaller() const {
    std::lock_guard lock(mutex_);
    return tintedByCaller_;
}

}  // namespace engine
