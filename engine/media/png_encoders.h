#pragma once

// The encoders behind EncodePng, one file each. Internal to tullo_media.

#include <cstdint>
#include <vector>

#include "engine/media/picture.h"

namespace engine::detail {

// libpng's writer. `fast` selects zlib level 1 and no row filter; otherwise libpng's defaults.
// Empty on failure.
std::vector<std::uint8_t> EncodePngWithLibpng(const Picture& picture, bool fast);

// PNG chunks written by hand around one zlib stream made by libdeflate at level 1, rows unfiltered.
// Empty on failure.
std::vector<std::uint8_t> EncodePngWithLibdeflate(const Picture& picture);

// PNG chunks around one zlib stream deflated at level 3 in `bandCount` row bands (at most one
// per row), each on its own thread, rows unfiltered. Empty on failure.
std::vector<std::uint8_t> EncodePngWithZlibParallel(const Picture& picture, unsigned bandCount);

// PNG chunks around one zlib stream joined from `bandCount` row bands (at most one per row),
// each compressed by libdeflate at level 1 on its own thread, rows unfiltered. Empty on failure.
std::vector<std::uint8_t> EncodePngWithLibdeflateParallel(const Picture& picture, unsigned bandCount);

// The bands worth using for this picture on this machine (both parallel encoders): one per
// core, at most eight, and none smaller than 256 KB of scanlines.
unsigned ParallelBandCount(const Picture& picture);

}  // namespace engine::detail
