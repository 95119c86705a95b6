/*
 * Maps each PngEncoder value to its report name and to the encoder function it stands for, so
 * callers can loop over the encoders and compare them through one call.
 */
#include "bench/media/encoders/png_alternatives.h"

#include "engine/media/png_bands.h"
#include "engine/media/png_encode.h"

namespace bench {

std::string_view PngEncoderName(PngEncoder encoder) {
    switch (encoder) {
        case PngEncoder::LibpngDefault:
            return "libpng-default";
        case PngEncoder::LibpngFast:
            return "libpng-fast";
        case PngEncoder::Libdeflate:
            return "libdeflate";
        case PngEncoder::ZlibParallel:
            return "zlib-parallel";
        case PngEncoder::LibdeflateParallel:
            return "libdeflate-parallel";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; with no
    // default case, compilers can warn when a new enumerator is not handled.
    return "unknown";
}

std::vector<std::uint8_t> EncodePngWith(const engine::Picture& picture, PngEncoder which) {
    namespace detail = engine::detail;
    // Checked before the dispatch, so no encoder is handed a picture without rows.
    if (picture.Empty()) return {};
    switch (which) {
        case PngEncoder::LibpngDefault:
            return detail::EncodePngWithLibpng(picture, false);
        case PngEncoder::LibpngFast:
            return detail::EncodePngWithLibpng(picture, true);
        case PngEncoder::Libdeflate:
            return detail::EncodePngWithLibdeflate(picture);
        case PngEncoder::ZlibParallel:
            return detail::EncodePngWithZlibParallel(picture, detail::ParallelBandCount(picture));
        case PngEncoder::LibdeflateParallel:
            return engine::EncodePng(picture);
    }
    return {};
}

}  // namespace bench
