#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/media/picture.h"

namespace engine {

// The ways a picture can be turned into a PNG file. All write 8-bit RGBA, not interlaced, and
// decode to exactly the same pixels; they differ in speed and file size.
enum class PngEncoder {
    // libpng with its own defaults (zlib level 6, adaptive row filters): smallest, slowest.
    LibpngDefault,
    // libpng at zlib level 1, no row filter.
    LibpngFast,
    // PNG chunks written here over one libdeflate level-1 stream, no row filter.
    Libdeflate,
    // PNG chunks written here over one zlib level-3 stream deflated in row bands on up to
    // eight threads (as many as there are cores), no row filter.
    ZlibParallel,
    // PNG chunks written here over one zlib stream joined from row bands, each compressed by
    // libdeflate at level 1 on its own thread (up to eight, as many as there are cores), no
    // row filter.
    LibdeflateParallel,
    // The one screen captures and uploads use: the fastest whose files stay within 1.3x the size
    // of LibpngDefault's on a cartoon frame (bench/media, 15 cores: a 1080x1920 frame about 20x
    // faster than LibpngDefault at 1.21x its size; ZlibParallel is as fast but 1.33x, and the
    // single-threaded encoders need 20 ms or more).
    Fast = LibdeflateParallel,
};

// A short stable name ("libpng-default", "libpng-fast", "libdeflate", "zlib-parallel",
// "libdeflate-parallel") for logs and benchmarks.
std::string_view PngEncoderName(PngEncoder encoder);

// Encodes the picture as a PNG file. Returns an empty vector if it cannot: the picture is empty
// (PNG has no 0-pixel pictures) or memory ran out. Safe to call from any thread.
std::vector<std::uint8_t> EncodePng(const Picture& picture, PngEncoder which = PngEncoder::Fast);

}  // namespace engine
