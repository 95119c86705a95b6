#pragma once

// The PNG encoders the game's EncodePng was chosen over, kept to compare with it (bench/media)
// and to check that every one decodes to the same pixels (tests/engine/media). Never linked into
// the game.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/media/picture.h"

namespace bench {

// All write 8-bit RGBA, not interlaced, and decode to exactly the same pixels; they differ in
// speed and file size.
enum class PngEncoder {
    // libpng with its own defaults (zlib level 6, adaptive row filters): smallest, slowest.
    LibpngDefault,
    // libpng at zlib level 1, no row filter.
    LibpngFast,
    // PNG chunks over one libdeflate level-1 stream, no row filter.
    Libdeflate,
    // PNG chunks over one zlib level-3 stream deflated in row bands on up to eight threads (as
    // many as there are cores), no row filter.
    ZlibParallel,
    // The game's: engine::EncodePng.
    LibdeflateParallel,
};

inline constexpr PngEncoder kPngEncoders[] = {PngEncoder::LibpngDefault, PngEncoder::LibpngFast, PngEncoder::Libdeflate,
                                              PngEncoder::ZlibParallel, PngEncoder::LibdeflateParallel};

// A short stable name ("libpng-default", "libpng-fast", "libdeflate", "zlib-parallel",
// "libdeflate-parallel") for reports.
std::string_view PngEncoderName(PngEncoder encoder);

// Encodes with the chosen encoder; empty when the picture is empty or memory ran out.
std::vector<std::uint8_t> EncodePngWith(const engine::Picture& picture, PngEncoder which);

}  // namespace bench

namespace engine::detail {

// libpng's writer. `fast` selects zlib level 1 and no row filter; otherwise libpng's defaults.
// Empty on failure.
std::vector<std::uint8_t> EncodePngWithLibpng(const Picture& picture, bool fast);

// PNG chunks written by hand around one zlib stream made by libdeflate at level 1, rows
// unfiltered. Empty on failure.
std::vector<std::uint8_t> EncodePngWithLibdeflate(const Picture& picture);

// PNG chunks around one zlib stream deflated at level 3 in `bandCount` row bands (at most one
// per row), each on its own thread, rows unfiltered. Empty on failure.
std::vector<std::uint8_t> EncodePngWithZlibParallel(const Picture& picture, unsigned bandCount);

}  // namespace engine::detail
