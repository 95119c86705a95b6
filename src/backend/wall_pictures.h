#pragma once
// How the wall's pictures are decoded: on a worker thread, fitted to the size their tile shows
// them at, within the largest picture the wall server accepts for a post.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/media/picture_decode.h"
#include "engine/media/picture_decode_job.h"

namespace engine {
class World;
}

namespace game {

// The largest wall picture shown, per side: the same as the largest picture the wall server
// takes for a post (its PNG check), so that every post it keeps can be shown. A test holds the
// two equal.
inline constexpr std::uint32_t kWallPictureMaxSide = 8192;

// The decoding limits of a wall picture. Decoded to fit a tile, its memory follows the tile's
// size, not the picture's.
engine::DecodeLimits WallPictureLimits();
// "8192 x 8192 pixels", for messages.
std::string WallPictureLimitText();

// The box a picture drawn in a width x height pixel rectangle is decoded to fit (whole pixels,
// rounded up; nothing under one pixel).
engine::FitBox WallPictureBox(float width, float height);

// Starts decoding a downloaded wall picture on a worker thread; `owner` keeps `bytes` alive.
// Counted by the world's PictureDecoding when it has one, so scripts wait for it.
std::shared_ptr<engine::PictureDecodeJob> StartWallDecode(engine::World& world, std::span<const std::uint8_t> bytes,
                                                          std::shared_ptr<const void> owner, engine::FitBox box);

}  // namespace game
