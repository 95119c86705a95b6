#include "engine/render/changed_area.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Changes past this share of the frame are drawn in full: clipping would save little.
constexpr double kMostOfTheFrame = 0.85;
// Past this many separate rectangles, one round them all.
constexpr std::size_t kMostParts = 8;

bool Same(const DrawItem& a, const ItemPixels& pa, const DrawItem& b, const ItemPixels& pb) { return a == b && pa.SameSource(pb); }

}  // namespace

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

PixelRect Intersection(const PixelRect& a, const PixelRect& b) {
    const PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.Empty() ? PixelRect{} : r;
}

PixelRect CoveringRect(float x, float y, float w, float h, float angle, float centreX, float centreY, int pad) {
    float left = x, top = y, right = x + w, bottom = y + h;
    if (angle != 0) {
        const float rad = angle * 3.14159265358979f / 180.0f, c = std::cos(rad), s = std::sin(rad);
        left = top = INFINITY;
        right = bottom = -INFINITY;
        for (const float px : {x, x + w})
            for (const float py : {y, y + h}) {
                const float dx = px - centreX, dy = py - centreY;
                const float rx = centreX + dx * c - dy * s, ry = centreY + dx * s + dy * c;
                left = std::min(left, rx), right = std::max(right, rx);
                top = std::min(top, ry), bottom = std::max(bottom, ry);
            }
    }
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return {};
    // Far outside any frame: kept in int range.
    auto whole = [](float v) { return static_cast<int>(std::clamp(v, -1e8f, 1e8f)); };
    return {whole(std::floor(left)) - pad, whole(std::floor(top)) - pad, whole(std::ceil(right)) + pad, whole(std::ceil(bottom)) + pad};
}

namespace {

// Widens each rectangle to hold whole any item drawn differently when clipped that it reaches,
// and merges two rectangles where one round both costs no more to draw than the two, until
// neither changes anything. Rectangles may still overlap: each is drawn whole (the background
// and every item over it), so a pixel in two is drawn the same twice.
void Settle(std::vector<PixelRect>& parts, const std::vector<ItemPixels>& nowPixels, const PixelRect& frame) {
    for (bool changed = true; changed;) {
        changed = false;
        for (PixelRect& part : parts)
            for (const ItemPixels& p : nowPixels) {
                if (p.sameWhenClipped || !p.bounds.Overlaps(part) || part.Contains(p.bounds)) continue;
                const PixelRect wider = Intersection(Union(part, p.bounds), frame);
                if (wider == part) continue;
                part = wider;
                changed = true;
            }
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size();) {
                const PixelRect both = Union(parts[i], parts[j]);
                if (both.Area() > parts[i].Area() + parts[j].Area()) {
                    ++j;
                    continue;
                }
                parts[i] = both;
                parts[j] = parts.back();
                parts.pop_back();
                changed = true;
                j = i + 1;
            }
    }
}

}  // namespace

bool ChangedArea(const std::vector<DrawItem>& before, const std::vector<ItemPixels>& beforePixels, const std::vector<DrawItem>& now,
                 const std::vector<ItemPixels>& nowPixels, int frameWidth, int frameHeight, std::vector<PixelRect>& parts) {
    parts.clear();
    const PixelRect frame{0, 0, frameWidth, frameHeight};
    auto add = [&](const PixelRect& r) {
        const PixelRect cut = Intersection(r, frame);
        if (!cut.Empty()) parts.push_back(cut);
    };
    const std::size_t n = before.size(), m = now.size();
    if (n == m) {
        // Item by item: a pixel outside every changed item's old and new bounds sees the same
        // items, drawn the same way, in the same order.
        for (std::size_t i = 0; i < n; ++i)
            if (!Same(before[i], beforePixels[i], now[i], nowPixels[i])) add(Union(beforePixels[i].bounds, nowPixels[i].bounds));
    } else {
        // Items came or went: what is the same at both ends stays, everything between changed.
        std::size_t head = 0, tail = 0;
        while (head < n && head < m && Same(before[head], beforePixels[head], now[head], nowPixels[head])) ++head;
        while (tail < n - head && tail < m - head &&
               Same(before[n - 1 - tail], beforePixels[n - 1 - tail], now[m - 1 - tail], nowPixels[m - 1 - tail]))
            ++tail;
        for (std::size_t i = head; i < n - tail; ++i) add(beforePixels[i].bounds);
        for (std::size_t i = head; i < m - tail; ++i) add(nowPixels[i].bounds);
    }
    // Many scattered changes: one rectangle round them all.
    if (parts.size() > kMostParts) {
        for (std::size_t i = 1; i < parts.size(); ++i) parts[0] = Union(parts[0], parts[i]);
        parts.resize(1);
    }
    Settle(parts, nowPixels, frame);
    long long area = 0;
    for (const PixelRect& r : parts) area += r.Area();
    return static_cast<double>(area) <= kMostOfTheFrame * frameWidth * frameHeight;
}

}  // namespace engine
