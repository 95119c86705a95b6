#pragma once
// Makes sprites from pictures made in code (a decoded download, a screen capture). The
// renderer provides it as a world service; tests may provide a recording one.
#include <memory>

#include "engine/core/math.h"
#include "engine/core/sprite.h"

namespace engine {

class Picture;

class SpriteFactory {
public:
    virtual ~SpriteFactory() = default;
    // A sprite of the picture's own size (pixelsPerUnit 1: one pixel, one world unit).
    virtual std::shared_ptr<Sprite> FromPicture(const Picture& picture, Vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 1.0f) = 0;
    // The small placeholder picture (4 x 4, plain) shown until a real picture arrives.
    virtual std::shared_ptr<Sprite> Placeholder() = 0;
};

}  // namespace engine
