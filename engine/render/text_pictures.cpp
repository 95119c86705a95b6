/*
 * Keeps one uploaded texture per text and style and finds the one each label is drawn with. A
 * frame runs BeginFrame, which asks the workers for missing pictures, then For per label, which
 * uploads what is finished, then EndFrame. shown_ and shownBefore_ point into made_, whose
 * elements stay put when others are added.
 */
#include "engine/render/text_pictures.h"

#include <algorithm>
#include <cmath>

#include "engine/render/raster_cache.h"
#include "engine/render/text_rasteriser.h"
#include "engine/render/text_renderer.h"

namespace engine {

namespace {
constexpr int kTextThreads = 2;
// Pictures drawn ahead and not shown yet, in bytes of pixels.
constexpr std::size_t kKeepWaitingBytes = 16u << 20;
// A label left out for this many frames is waited for: it appears at most this late.
constexpr std::uint64_t kMostFramesLeftOut = 2;
}  // namespace

TextPictures::TextPictures(SDL_Renderer* renderer, bool standIns)
    : renderer_(renderer), standIns_(standIns), fonts_(std::make_unique<FontLibrary>()),
      workers_(std::make_unique<TextRasteriser>(kTextThreads, kKeepWaitingBytes)) {}

TextPictures::~TextPictures() = default;

// Rounded so that tiny shifts can still match the same box: 99.6 and 100.3 both give 100.
TextPictures::Box TextPictures::BoxOf(const DrawItem& item) {
    return {std::lround(item.cx), std::lround(item.cy), std::lround(item.w), std::lround(item.h)};
}

void TextPictures::BeginFrame(const std::vector<DrawItem>& items, std::uint64_t frameClock) {
    clock_ = frameClock;
    // Swept every 64th frame only: a picture last used at frame 100 goes at 704, the first
    // multiple of 64 past 700.
    if (clock_ % 64 == 0)
        std::erase_if(made_, [this](const auto& e) { return e.second.lastUsed + kKeepUnused < clock_; });
    std::swap(shownBefore_, shown_);
    shown_.clear();
    for (const DrawItem& item : items)
        if (item.kind == DrawItem::Kind::Text && !item.text.text.empty() && !made_.count(item.text)) workers_->Request(item.text);
}

bool TextPictures::EndFrame() {
    awaitedLastFrame_ = std::exchange(awaited_, 0);
    return awaitedLastFrame_ > 0;
}

// A raster without a surface is kept as well, with a null texture, so its text is not asked for
// again each frame.
TextTexture& TextPictures::Keep(const TextStyle& style, TextRaster raster) {
    TextTexture t;
    if (raster.surface) {
        t.texture = UploadSurface(renderer_, raster.surface.get());
        t.width = raster.surface->w;
        t.height = raster.surface->h;
    }
    waitingSince_.erase(style);
    return made_.insert_or_assign(style, std::move(t)).first->second;
}

const TextTexture* TextPictures::For(const DrawItem& item) {
    if (item.text.text.empty()) return nullptr;
    TextTexture* t = nullptr;
    if (auto it = made_.find(item.text); it != made_.end()) {
        t = &it->second;
    } else if (std::optional<TextRaster> drawn = workers_->Take(item.text)) {
        t = &Keep(item.text, std::move(*drawn));
    } else if (standIns_ && workers_->Known(item.text)) {
        // try_emplace keeps the first frame number: a label first missed at frame 10 is left out
        // at 10 and 11, and at 12 falls through to Get.
        std::uint64_t& since = waitingSince_.try_emplace(item.text, clock_).first->second;
        if (clock_ - since < kMostFramesLeftOut) {
            ++awaited_;
            return StandIn(item);
        }
    }
    if (!t) t = &Keep(item.text, workers_->Get(*fonts_, item.text));
    t->lastUsed = clock_;
    shown_.emplace_back(BoxOf(item), t);
    return t;
}

const TextTexture* TextPictures::StandIn(const DrawItem& item) {
    const Box box = BoxOf(item);
    for (const auto& [b, t] : shownBefore_)
        if (b == box) {
            // Noted for this frame too, so that the next can use the picture again if the new one
            // is still not there.
            shown_.emplace_back(box, t);
            return t;
        }
    return nullptr;
}

std::size_t TextPictures::Prefetch(const std::vector<DrawItem>& items) {
    constexpr std::size_t kPerCall = 8;
    if (!workers_->HasWorkers()) return 0;
    std::size_t asked = 0;
    // Read once, before the loop, so this call's own requests do not count as busy.
    bool busy = workers_->Pending() > 0;
    for (const DrawItem& item : items) {
        if (item.kind != DrawItem::Kind::Text || item.text.text.empty()) continue;
        if (auto it = made_.find(item.text); it != made_.end()) {
            it->second.lastUsed = clock_;  // kept while what shows it is there to be shown
            continue;
        }
        if (std::optional<TextRaster> drawn = workers_->Take(item.text)) {
            Keep(item.text, std::move(*drawn)).lastUsed = clock_;  // uploaded ahead as well
            continue;
        }
        if (busy || asked >= kPerCall || workers_->Known(item.text)) continue;
        // Past half the budget, 8 MiB of pictures waiting, no more are asked for.
        if (workers_->WaitingBytes() * 2 > kKeepWaitingBytes) break;
        workers_->Request(item.text);
        ++asked;
    }
    return busy ? std::max<std::size_t>(asked, 1) : asked;
}

std::int64_t TextPictures::drawn() const { return workers_->drawn(); }

std::int64_t TextPictures::drawnOnMainThread() const { return workers_->drawnByCaller(); }

}  // namespace engine
