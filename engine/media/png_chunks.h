#pragma once

// The PNG container around a finished zlib stream: signature, IHDR, IDAT chunks, IEND.
// Internal to tullo_media; shared by the encoders that compress by themselves.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/media/picture.h"

namespace engine::detail {

// A complete 8-bit RGBA, non-interlaced PNG file for `picture` whose image data is the given
// zlib stream (of the picture's scanlines, each led by its filter type byte).
std::vector<std::uint8_t> WrapInPng(const Picture& picture, std::span<const std::uint8_t> zlibStream);

}  // namespace engine::detail
