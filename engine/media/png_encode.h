#pragma once

#include <cstdint>
#include <vector>

#include "engine/media/picture.h"

namespace engine {

// Encodes the picture as a PNG file: 8-bit RGBA, not interlaced, rows unfiltered, one zlib
// stream joined from row bands that libdeflate compresses at level 1 on up to eight threads (as
// many as there are cores). Of the encoders bench/media compares, it is the fastest whose files
// stay within 1.3x the size of libpng's defaults on a cartoon frame (15 cores: a 1080x1920 frame
// about 20x faster than libpng's defaults at 1.21x its size). Returns an empty vector if it
// cannot: the picture is empty (PNG has no 0-pixel pictures) or memory ran out. Safe to call
// from any thread.
std::vector<std::uint8_t> EncodePng(const Picture& picture);

}  // namespace engine
