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

std::optional<Picture> DecodePng(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);
std::optional<Picture> DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

}  // namespace engine::detail
