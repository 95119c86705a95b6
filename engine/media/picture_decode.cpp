/*
 * Picks a PNG or JPEG decoder from a file's leading bytes and hands it a request holding the
 * limits, the target box and a stop flag. Both public entry points go through Decode and differ
 * only in that request: full-size decoding passes an empty box and no flag. FitsLimits and
 * FitInside do the size arithmetic, which DecodePng uses after reading the header and before
 * allocating pixels.
 */
#include "engine/media/picture_decode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/media/picture_decoders.h"

namespace engine {

namespace detail {

bool FitsLimits(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits) {
    // Picture keeps its sides as int.
    constexpr auto kMaxSide = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
    // Both sides are below 2^31, so the product cannot overflow 64 bits.
    return width * height <= limits.maxPixels;
}

}  // namespace detail

bool LooksLikePng(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= kSignature.size() &&
           std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

bool LooksLikeJpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

PictureSize FitInside(int width, int height, FitBox box) {
    if (width <= 0 || height <= 0) return {0, 0};
    if (box.width <= 0 || box.height <= 0 || (width <= box.width && height <= box.height)) return {width, height};
    // The tighter side sets the scale for both: 4000 x 1000 in a 1000 x 500 box takes min(0.25,
    // 0.5), giving 1000 x 250.
    const double scale = std::min(static_cast<double>(box.width) / width, static_cast<double>(box.height) / height);
    // The lower bound keeps a thin picture's short side from rounding to 0: 5000 x 2 in 100 x 100
    // scales 2 to 0.04, which becomes 1.
    auto side = [scale](int own) { return std::clamp(static_cast<int>(std::lround(own * scale)), 1, own); };
    return {side(width), side(height)};
}

namespace {
std::optional<Picture> Decode(std::span<const std::uint8_t> bytes, const detail::DecodeRequest& request) {
    // Chosen by content, never by a file name or a server's content type, which may lie.
    if (LooksLikePng(bytes)) return detail::DecodePng(bytes, request);
    if (LooksLikeJpeg(bytes)) return detail::DecodeJpeg(bytes, request);
    return std::nullopt;
}
}  // namespace

std::optional<Picture> DecodePicture(std::span<const std::uint8_t> bytes, DecodeLimits limits) {
    return Decode(bytes, {limits, {}, nullptr});
}

std::optional<Picture> DecodePictureToFit(std::span<const std::uint8_t> bytes, FitBox box, DecodeLimits limits,
                                          const std::atomic<bool>* stop) {
    return Decode(bytes, {limits, box, stop});
}

}  // namespace engine
