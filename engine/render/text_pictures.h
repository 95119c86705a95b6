#pragma once
// Labels' text as GPU copies, one per text and style. The pictures are drawn on worker threads
// (TextRasteriser) ahead of the frame that shows them where that can be foreseen: a frame's new
// labels are asked for before its art is drawn, the labels of hidden panels and of pages out of
// view while the workers have nothing else to do. The main thread uploads them. Internal to the
// renderer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/sdl_handles.h"
#include "engine/render/text_style.h"

namespace engine {

class FontLibrary;
class TextRasteriser;

struct TextTexture {
    sdl::Ptr<SDL_Texture> texture;  // null: nothing to show
    int width = 0, height = 0;
    std::uint64_t lastUsed = 0;
};

class TextPictures {
public:
    // With `standIns` (a window, watched as it plays), a label whose picture a worker is still
    // drawing is shown, for the frame or two until it lands, with the picture its box showed in
    // the frame before (its text changed) or not at all (it appears); without (headless frames,
    // which scripts and tests read), the frame waits for it. Throws std::runtime_error when the
    // fonts are missing.
    TextPictures(SDL_Renderer* renderer, bool standIns);
    ~TextPictures();
    TextPictures(const TextPictures&) = delete;
    TextPictures& operator=(const TextPictures&) = delete;

    // Before a frame is drawn: asks the workers for the labels it shows that have no picture yet.
    void BeginFrame(const std::vector<DrawItem>& items, std::uint64_t frameClock);
    // The picture to draw a label with, nullptr when it shows nothing (this frame).
    const TextTexture* For(const DrawItem& item);
    // After a frame is drawn: true when some label was left out or shown with a stand-in (the
    // next frame should be drawn).
    bool EndFrame();
    // Asks the workers for the pictures of these labels (not shown yet), a few at a time while
    // they have nothing else to do, and keeps those made already. Returns how many were asked,
    // or 1 while the workers are busy (the list is not done with yet).
    std::size_t Prefetch(const std::vector<DrawItem>& items);

    // Labels the last frame left out or showed with a stand-in.
    std::size_t Awaited() const { return awaitedLastFrame_; }
    // Texts drawn so far, and of those the ones drawn on the main thread (tests, benchmarks).
    std::int64_t drawn() const;
    std::int64_t drawnOnMainThread() const;

    // Pictures unused for this many drawn frames are dropped.
    static constexpr std::uint64_t kKeepUnused = 600;

private:
    struct Box {
        long cx, cy, w, h;
        friend bool operator==(const Box&, const Box&) = default;
    };
    static Box BoxOf(const DrawItem& item);
    TextTexture& Keep(const TextStyle& style, struct TextRaster raster);
    const TextTexture* StandIn(const DrawItem& item);

    SDL_Renderer* renderer_;
    bool standIns_;
    std::unique_ptr<FontLibrary> fonts_;  // the main thread's, for what it must draw itself
    std::unique_ptr<TextRasteriser> workers_;
    std::unordered_map<TextStyle, TextTexture, TextStyleHash> made_;
    std::unordered_map<TextStyle, std::uint64_t, TextStyleHash> waitingSince_;  // frames left out so far
    // What each label's box showed in the last frame and in this one.
    std::vector<std::pair<Box, const TextTexture*>> shownBefore_, shown_;
    std::uint64_t clock_ = 0;
    std::size_t awaited_ = 0, awaitedLastFrame_ = 0;
};

}  // namespace engine
