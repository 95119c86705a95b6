#pragma once
// A user-interface picture, drawn in the object's rectangle (without a sprite: a plain
// rectangle of its colour). It is drawn in the scene's one drawing order (see
// engine/render/draw_order.h), so giving the interface higher `order`s than the scene puts it
// on top. While raycastTarget is set it is what a pointer press finds at that point (a Button
// on it or a parent takes the press).
#include <memory>

#include "engine/core/component.h"
#include "engine/core/type_info.h"
#include "engine/core/sprite.h"

namespace engine {

class Image : public Component {
public:
    static constexpr const char* kTypeName = "Image";
    std::shared_ptr<Sprite> sprite;
    Color color{1, 1, 1, 1};
    Vec2 size{100, 100};          // the rectangle, in world units, centred on the object
    bool preserveAspect = false;  // fit the picture inside the rectangle
    bool raycastTarget = true;    // takes pointer presses (blocks what is below)
    int order = 0;
    static void Describe(Schema<Image>& s);
};

}  // namespace engine
