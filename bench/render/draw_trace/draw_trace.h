#pragma once
// What the renderer asked SDL to do for one frame, with the pixels of every texture it drew:
// for benchmarks, where a plain SDL program replays a game frame (the same textures, the same
// rectangles, blend modes and tints, the same renderer and frame size) to measure what SDL
// alone takes for that drawing. Written and read by the same build on the same machine.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct DrawTrace {
    // ARGB8888 pixels (SDL's layout for that format on this machine), rows `width * 4` bytes,
    // whatever the texture's own format.
    struct Texture {
        int width = 0, height = 0;
        std::uint32_t format = 0;  // the texture's SDL pixel format
        int blendMode = 0;  // as made; each copy sets its own
        bool linear = true;  // scaled with linear filtering
        std::vector<std::uint8_t> pixels;
    };
    // Shown: the end of a frame, which showed the rectangle (sx, sy, sw, sh) it drew again, or
    // (hasClip false) the whole frame; a frame drawn in parts ends with one for each.
    enum class Kind : std::int32_t { Clear, Fill, Clip, Copy, Shown };
    struct Op {
        Kind kind = Kind::Clear;
        std::int32_t texture = -1;          // Copy: index into textures
        std::int32_t blendMode = 0;         // Fill, Copy: SDL_BlendMode
        std::uint8_t r = 0, g = 0, b = 0, a = 255;  // Clear, Fill: colour; Copy: colour and alpha mod
        bool hasSrc = false;                // Copy: a source rectangle (else the whole texture)
        bool hasClip = false;               // Clip, Shown: a rectangle (else none; the whole frame)
        bool hasCentre = false;             // Copy: a rotation centre (else the middle)
        bool ex = false;                    // Copy: rotated or flipped (SDL_RenderCopyExF)
        std::int32_t sx = 0, sy = 0, sw = 0, sh = 0;  // Copy: source; Clip, Shown: the rectangle
        float x = 0, y = 0, w = 0, h = 0;   // Fill, Copy: destination
        float angle = 0, centreX = 0, centreY = 0;
        std::int32_t flip = 0;              // SDL_RendererFlip
    };

    int frameWidth = 0, frameHeight = 0;
    std::vector<Texture> textures;
    std::vector<Op> ops;

    // Throw std::runtime_error naming the file and what is wrong.
    void Save(const std::filesystem::path& file) const;
    static DrawTrace Load(const std::filesystem::path& file);
};

}  // namespace bench
