/*
 * Gathers the rules for decoding a wall picture, its size limit and the box it should fit, and
 * starts the decode job with them.
 */
#include "src/backend/wall_pictures.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"

namespace game {

engine::DecodeLimits WallPictureLimits() {
    // The limit is one product, 8192 * 8192 = 67108864, not a length per side.
    return engine::DecodeLimits{std::uint64_t{kWallPictureMaxSide} * kWallPictureMaxSide};
}

std::string WallPictureLimitText() {
    return std::to_string(kWallPictureMaxSide) + " x " + std::to_string(kWallPictureMaxSide) + " pixels";
}

engine::FitBox WallPictureBox(float width, float height) {
    // 99.2 becomes 100, zero or less becomes 1, and a NaN or infinite side becomes 0, since
    // converting it to int would be undefined.
    auto side = [](float v) { return std::isfinite(v) ? std::max(1, static_cast<int>(std::ceil(v))) : 0; };
    return {side(width), side(height)};
}

std::shared_ptr<engine::PictureDecodeJob> StartWallDecode(engine::World& world, std::span<const std::uint8_t> bytes,
                                                          std::shared_ptr<const void> owner, engine::FitBox box) {
    // Both paths pass the same arguments; without a PictureDecoding the job is made directly and
    // nothing counts it.
    if (auto* decoding = world.Find<engine::PictureDecoding>())
        return decoding->Start(bytes, std::move(owner), box, WallPictureLimits());
    return std::make_shared<engine::PictureDecodeJob>(bytes, std::move(owner), box, WallPictureLimits());
}

}  // namespace game
