#pragma once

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

// True if the bytes start with the 8-byte PNG signature (says nothing about the rest).
bool LooksLikePng(std::span<const std::uint8_t> bytes);

// True if the bytes start with a JPEG start-of-image marker (says nothing about the rest).
bool LooksLikeJpeg(std::span<const std::uint8_t> bytes);

}  // namespace engine
