#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/media/picture.h"

namespace engine {

// Bounds on what DecodePicture will take on, checked against the file's header before any pixel
// memory is allocated, so a small file that declares a huge picture costs nothing.
struct DecodeLimits {
    std::uint64_t maxPixels = std::uint64_t{4096} * 4096;
};

// Decodes a PNG or JPEG file held in memory into RGBA at the picture's own size (PNGs of any
// colour type, bit depth or interlacing; baseline and progressive JPEGs, colour or grey).
// Returns nullopt, without crashing or allocating beyond the limits, for bytes that are not such
// a picture, are truncated or corrupt, or declare more than limits.maxPixels pixels.
// Safe to call from any thread.
std::optional<Picture> DecodePicture(std::span<const std::uint8_t> bytes, DecodeLimits limits = {});

// A box to fit a decoded picture in: the picture keeps its proportions and is never enlarged.
// A side of 0 or less leaves the picture at its own size.
struct FitBox {
    int width = 0;
    int height = 0;
};

// The size a width x height picture takes in the box (at least 1 x 1).
struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};
PictureSize FitInside(int width, int height, FitBox box);

// As DecodePicture, but the picture comes out fitted in `box`, and memory follows the output's
// size rather than the file's: a JPEG is decoded at the smallest of libjpeg's scales (1/2, 1/4,
// 1/8) that still covers the box, then averaged down; a PNG is averaged down row by row as it
// is read (an interlaced PNG from its first pass when that pass covers the box). So the limits
// here bound the work, not the memory, and can be much larger than for full-size decoding.
// `stop`, when given and set from another thread, makes the decoding give up at its next row
// (nullopt). Safe to call from any thread.
std::optional<Picture> DecodePictureToFit(std::span<const std::uint8_t> bytes, FitBox box, DecodeLimits limits = {},
                                          const std::atomic<bool>* stop = nullptr);

// True if the bytes start with the 8-byte PNG signature (says nothing about the rest).
bool LooksLikePng(std::span<const std::uint8_t> bytes);

// True if the bytes start with a JPEG start-of-image marker (says nothing about the rest).
bool LooksLikeJpeg(std::span<const std::uint8_t> bytes);

}  // namespace engine
