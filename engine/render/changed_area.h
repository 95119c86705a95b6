#pragma once
// The part of a frame that differs from the frame drawn before it, so that a frame in which
// only a small thing moved (a bobbing hint, a resting character's breath) is drawn again only
// there: the rest of the frame keeps what the last frame drew, and each changed rectangle is
// filled with the background and drawn again, clipped, with every item in order.
//
// Two items give the same pixels when their DrawItems are equal and they are drawn from the
// same thing (the same copy of their art, at the same size, with the same tint multiplied in;
// the same text block): a sharper copy landing from a worker, or a tinted copy replacing a
// tint SDL applied, changes the pixels of an item whose DrawItem did not change.
#include <cstdint>
#include <vector>

#include "engine/render/draw_list.h"

namespace engine {

// A rectangle of frame pixels, [x0, x1) x [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    long long Area() const { return Empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    bool Overlaps(const PixelRect& o) const { return !Empty() && !o.Empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool Contains(const PixelRect& o) const { return o.Empty() || (x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1); }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

PixelRect Union(const PixelRect& a, const PixelRect& b);
PixelRect Intersection(const PixelRect& a, const PixelRect& b);
// The whole pixels a rectangle of floats touches (rotated by `angle` degrees about `centre`),
// widened by `pad` on each side.
PixelRect CoveringRect(float x, float y, float w, float h, float angle, float centreX, float centreY, int pad);

struct TextTexture;

// How an item of a frame was drawn, beyond its DrawItem.
struct ItemPixels {
    PixelRect bounds;  // every pixel it may touch (empty: none)
    // Drawn clipped to any rectangle, its pixels there are those it draws unclipped: a copy at
    // its own size, unturned and unflipped, or a plain fill. A scaled copy samples its picture
    // from where the clip starts, and a turned one is made anew for the part shown, so those
    // are drawn whole whenever the changed area reaches them.
    bool sameWhenClipped = true;
    // What it is drawn from: the GPU copy or text block, its size and (for art) the width it
    // was made for and the tint multiplied into it.
    const void* source = nullptr;
    int sourceWidth = 0, sourceHeight = 0, sourceKey = 0;
    std::uint32_t sourceTint = 0xffffffff;
    // A label's picture, drawn from it as measured (null: it shows no text this frame).
    const TextTexture* text = nullptr;

    bool SameSource(const ItemPixels& o) const {
        return source == o.source && sourceWidth == o.sourceWidth && sourceHeight == o.sourceHeight && sourceKey == o.sourceKey &&
               sourceTint == o.sourceTint;
    }
};

// The rectangles of the frame to draw again so that the frame shows `now` (drawn as `nowPixels`
// says) where it showed `before`, into `parts` (none when nothing changed): every item that
// changed, where it was and where it is, cut to the frame; each rectangle widened to hold whole
// any scaled or turned item it reaches (so each such item lies wholly inside every rectangle it
// touches), and two merged where one round both is no larger than the two. Rectangles may
// overlap: each is drawn in full. False when drawing the whole frame costs about as much (the
// change covers most of it).
bool ChangedArea(const std::vector<DrawItem>& before, const std::vector<ItemPixels>& beforePixels, const std::vector<DrawItem>& now,
                 const std::vector<ItemPixels>& nowPixels, int frameWidth, int frameHeight, std::vector<PixelRect>& parts);

}  // namespace engine
