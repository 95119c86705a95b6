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
    // The one screen captures and uploads use: the fastest whose files stay within 1.5x the size
    // of LibpngDefault's on a cartoon frame (bench/media: a 1080x1920 frame in 3.3 ms on 15
    // cores and 10 ms on 2, at 1.33x; the single-threaded encoders need 17 ms or more).
    Fast = ZlibParallel,
};

// A short stable name ("libpng-default", "libpng-fast", "libdeflate", "zlib-parallel") for
// logs and benchmarks.
std::string_view PngEncoderName(PngEncoder encoder);

// Encodes the picture as a PNG file. Returns an empty vector if it cannot: the picture is empty
// (PNG has no 0-pixel pictures) or memory ran out. Safe to call from any thread.
std::vector<std::uint8_t> EncodePng(const Picture& picture, PngEncoder which = PngEncoder::Fast);

}  // namespace engine
