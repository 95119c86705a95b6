#pragma once

// The format decoders behind DecodePicture, one file each. Internal to tullo_media.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/media/picture.h"
#include "engine/media/picture_decode.h"

namespace engine::detail {

// True if a width x height picture is within the limits (and not empty).
bool FitsLimits(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits);

// How a decoder is asked to decode: at the picture's own size (an empty box) or fitted in a box,
// and when to give up.
struct DecodeRequest {
    DecodeLimits limits;
    FitBox box;
    const std::atomic<bool>* stop = nullptr;
    bool Stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
};

std::optional<Picture> DecodePng(std::span<const std::uint8_t> bytes, const DecodeRequest& request);
std::optional<Picture> DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeRequest& request);

}  // namespace engine::detail
