#pragma once
// Draws a sprite at its object's transform, tinted, while `enabled` (drawn or not).
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"
#include "engine/core/sprite.h"

namespace engine {

class SpriteRenderer : public Component {
public:
    static constexpr const char* kTypeName = "SpriteRenderer";
    std::shared_ptr<Sprite> sprite;
    Color color{1, 1, 1, 1};
    Vec2 size{0, 0};    // drawn size in world units; 0: the sprite's own size
    int order = 0;      // draw order across the scene: higher draws later (on top); see draw_order.h
    static void Describe(Schema<SpriteRenderer>& s);
};

}  // namespace engine
