/*
 * Encodes a picture in as many bands as ParallelBandCount finds worthwhile, after turning away an
 * empty one.
 */
#include "engine/media/png_encode.h"

#include "engine/media/png_bands.h"
#include "engine/media/png_encoders.h"

namespace engine {

std::vector<std::uint8_t> EncodePng(const Picture& picture) {
    if (picture.Empty()) return {};
    return detail::EncodePngWithLibdeflateParallel(picture, detail::ParallelBandCount(picture));
}

}  // namespace engine
