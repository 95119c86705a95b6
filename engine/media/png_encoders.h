#pragma once

// The encoder behind EncodePng. Internal to tullo_media (and to bench/media, which compares it
// with the alternatives it was chosen over).

#include <cstdint>
#include <vector>

#include "engine/media/picture.h"

namespace engine::detail {

// PNG chunks around one zlib stream joined from `bandCount` row bands (at most one per row),
// each compressed by libdeflate at level 1 on its own thread, rows unfiltered. Empty on failure.
std::vector<std::uint8_t> EncodePngWithLibdeflateParallel(const Picture& picture, unsigned bandCount);

}  // namespace engine::detail
