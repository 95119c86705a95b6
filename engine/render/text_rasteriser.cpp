#include "engine/render/text_rasteriser.h"

#include <algorithm>

#include "engine/render/text_renderer.h"

namespace engine {

namespace {
TextRaster Draw(FontLibrary& fonts, const TextStyle& style) {
    TextRaster out;
    try {
        out.surface = RenderTextBlock(fonts, style);
    } catch (const std::exception&) {
        // Fonts that cannot be opened fail in the renderer's own fonts first, which say why;
        // here the text only shows nothing.
    }
    return out;
}
}  // namespace

TextRasteriser::TextRasteriser(int threads, std::size_t keepBytes) : keepBytes_(keepBytes) {
    for (int i = 0; i < threads; ++i) fonts_.push_back(std::make_unique<FontLibrary>());
    workers_.Start(threads, [this](int i) { Work(*fonts_[static_cast<std::size_t>(i)]); });  // fewer, or none: Get draws
}

TextRasteriser::~TextRasteriser() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    workers_.Join();
}

std::size_t TextRasteriser::Bytes(const TextRaster& r) {
    return sdl::PixelBytes(r.surface.get());
}

void TextRasteriser::Request(const TextStyle& style) {
    if (workers_.empty()) return;
    {
        std::lock_guard lock(mutex_);
        if (entries_.count(style)) return;
        entries_.emplace(style, Entry{std::nullopt, false, ++clock_});
        queue_.push_back(style);
    }
    wake_.notify_one();
}

bool TextRasteriser::Known(const TextStyle& style) const {
    std::lock_guard lock(mutex_);
    return entries_.count(style) > 0;
}

std::optional<TextRaster> TextRasteriser::Take(const TextStyle& style) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(style);
    if (it == entries_.end() || !it->second.raster) return std::nullopt;
    std::optional<TextRaster> out = std::move(it->second.raster);
    bytes_ -= Bytes(*out);
    entries_.erase(it);
    return out;
}

TextRaster TextRasteriser::Get(FontLibrary& fonts, const TextStyle& style) {
    std::unique_lock lock(mutex_);
    auto it = entries_.find(style);
    if (it == entries_.end() || !it->second.started) {
        // Not started: drawn here, and whatever a worker would have made of it is forgotten.
        if (it != entries_.end()) {
            entries_.erase(it);
            queue_.erase(std::remove(queue_.begin(), queue_.end(), style), queue_.end());
        }
        ++drawn_;
        ++drawnByCaller_;
        lock.unlock();
        return Draw(fonts, style);
    }
    done_.wait(lock, [&] {
        auto e = entries_.find(style);
        return e == entries_.end() || e->second.raster;
    });
    it = entries_.find(style);
    if (it == entries_.end()) {  // dropped past the budget the moment it was made: drawn again
        ++drawn_;
        ++drawnByCaller_;
        lock.unlock();
        return Draw(fonts, style);
    }
    TextRaster out = std::move(*it->second.raster);
    bytes_ -= Bytes(out);
    entries_.erase(it);
    return out;
}

void TextRasteriser::Work(FontLibrary& fonts) {
    for (;;) {
        TextStyle style;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            style = std::move(queue_.front());
            queue_.pop_front();
            auto it = entries_.find(style);
            if (it == entries_.end() || it->second.started) continue;
            it->second.started = true;
        }
        Store(style, Draw(fonts, style));
    }
}

void TextRasteriser::Store(const TextStyle& style, TextRaster raster) {
    {
        std::lock_guard lock(mutex_);
        ++drawn_;
        auto it = entries_.find(style);
        if (it != entries_.end()) {
            bytes_ += Bytes(raster);
            it->second.raster = std::move(raster);
            DropOldLocked();
        }
    }
    done_.notify_all();
}

void TextRasteriser::DropOldLocked() {
    while (bytes_ > keepBytes_) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.raster && (oldest == entries_.end() || it->second.asked < oldest->second.asked)) oldest = it;
        if (oldest == entries_.end()) return;
        bytes_ -= Bytes(*oldest->second.raster);
        entries_.erase(oldest);
    }
}

std::size_t TextRasteriser::WaitingBytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t TextRasteriser::Pending() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e.second.raster; }));
}

std::int64_t TextRasteriser::drawn() const {
    std::lock_guard lock(mutex_);
    return drawn_;
}

std::int64_t TextRasteriser::drawnByCaller() const {
    std::lock_guard lock(mutex_);
    return drawnByCaller_;
}

}  // namespace engine
