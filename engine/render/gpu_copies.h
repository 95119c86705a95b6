#pragma once
// The GPU side of a Texture: SDL textures made by one renderer, one for a picture, or a few
// rasterisations at different sizes for an SVG. Internal to the renderer.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/sdl_handles.h"

namespace engine {

struct GpuRaster {
    sdl::Ptr<SDL_Texture> texture;
    int width = 0, height = 0;      // pixels of this copy
    std::uint64_t version = 0;      // of the texture's content it was made from
    std::uint64_t lastUsed = 0;     // the renderer's frame number
    int key = 0;                    // what it was made for (an SVG: the width asked for)
    bool opaque = false;            // every pixel fully opaque: drawn without blending
    std::uint32_t tint = 0xffffffff;  // multiplied into the pixels (RGBA); white: none
};

struct GpuCopies {
    // The renderer that made the copies. SDL frees a renderer's textures with it, so once this
    // has expired the copies are only forgotten, never freed again.
    std::weak_ptr<const void> device;
    std::vector<GpuRaster> rasters;
    bool failed = false;         // could not be made; said once in the log
    // An SVG's widths drawn in the renderer's last frame and in this one (wantedAt): a width
    // drawn in two frames running is worth a copy of its own; one that changes every frame (an
    // animated size) is drawn from the nearest copy instead.
    std::vector<int> wantedBefore, wanted;
    std::uint64_t wantedAt = 0;
    int askedKey = 0;  // the width last asked of the rasteriser while the size moved
    // Widths hidden or out-of-view items would draw it at, seen by earlier looks ahead: a width
    // seen again has held still and is worth making ahead at its own size.
    std::vector<int> aheadSeen;

    GpuCopies() = default;
    GpuCopies(const GpuCopies&) = delete;
    GpuCopies& operator=(const GpuCopies&) = delete;
    ~GpuCopies() { ForgetIfStale(); }

    // Drops copies that belong to a renderer that is gone (or is not `current`).
    void ForgetIfStale(const std::shared_ptr<const void>& current = nullptr) {
        if (rasters.empty()) return;
        const auto owner = device.lock();
        if (owner && owner == current) return;
        if (!owner)
            for (auto& r : rasters) (void)r.texture.release();  // already freed by SDL
        rasters.clear();
    }
};

}  // namespace engine
