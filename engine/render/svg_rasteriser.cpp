#include "engine/render/svg_rasteriser.h"

#include <SDL_image.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace engine {

namespace {

bool AllOpaque(const SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) != 0xff) return false;
    }
    return true;
}

}  // namespace

SvgRaster SvgRasteriser::Rasterise(const std::string& doc, int width) {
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

SvgRasteriser::SvgRasteriser(int threads, std::size_t keepBytes) : keepBytes_(keepBytes) {
    for (int i = 0; i < threads; ++i) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // fewer workers; Get makes what none took
        }
    }
}

SvgRasteriser::~SvgRasteriser() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

std::size_t SvgRasteriser::Bytes(const SvgRaster& r) {
    return r.surface ? static_cast<std::size_t>(r.surface->pitch) * static_cast<std::size_t>(r.surface->h) : 0;
}

std::shared_ptr<const SvgRaster> SvgRasteriser::Find(const SvgDocument& doc, int width) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find({doc.get(), width});
    if (it == entries_.end() || !it->second.raster) return nullptr;
    it->second.lastUsed = ++clock_;
    return it->second.raster;
}

bool SvgRasteriser::Known(const SvgDocument& doc, int width) {
    std::lock_guard lock(mutex_);
    return entries_.count({doc.get(), width}) > 0;
}

void SvgRasteriser::Request(const SvgDocument& doc, int width) {
    if (workers_.empty()) {  // no thread to hand it to: made now, so nothing waits for ever
        Get(doc, width);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        const Key key{doc.get(), width};
        if (entries_.count(key)) return;
        entries_.emplace(key, Entry{doc, nullptr, false, ++clock_});
        queue_.push_back(key);
    }
    wake_.notify_one();
}

std::shared_ptr<const SvgRaster> SvgRasteriser::Get(const SvgDocument& doc, int width) {
    const Key key{doc.get(), width};
    std::unique_lock lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) it = entries_.emplace(key, Entry{doc, nullptr, false, ++clock_}).first;
    else queue_.erase(std::remove(queue_.begin(), queue_.end(), key), queue_.end());
    it->second.lastUsed = ++clock_;
    if (it->second.raster) return it->second.raster;
    if (!it->second.started) {
        it->second.started = true;
        lock.unlock();
        Store(key, Rasterise(*doc, width));
        lock.lock();
    } else {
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
            doc = it->second.doc;
        }
        Store(key, Rasterise(*doc, key.second));
    }
}

void SvgRasteriser::Store(const Key& key, SvgRaster raster) {
    auto made = std::make_shared<const SvgRaster>(std::move(raster));
    {
        std::lock_guard lock(mutex_);
        ++rasterised_;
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
    done_.notify_all();
}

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

std::size_t SvgRasteriser::Pending() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e.second.raster; }));
}

bool SvgRasteriser::TakeFinished() {
    std::lock_guard lock(mutex_);
    return std::exchange(finished_, false);
}

std::int64_t SvgRasteriser::rasterised() const {
    std::lock_guard lock(mutex_);
    return rasterised_;
}

}  // namespace engine
