#pragma once
// What one frame draws, in order: every shown SpriteRenderer, Image and Label, placed in frame
// pixels (SDL's orientation: origin top left, y down). Two frames with equal lists look the
// same, which is how the renderer skips redrawing frames in which nothing changed.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/camera_view.h"
#include "engine/render/text_style.h"

namespace engine {

class Scene;
class Texture;

struct DrawItem {
    enum class Kind { Sprite, Rect, Text } kind = Kind::Rect;
    // Sprite: the texture (held, so that its address stays unique while the list is kept for
    // comparing with the next frame's) and the source rectangle in texture pixels.
    std::shared_ptr<Texture> texture;
    std::uint64_t textureVersion = 0;
    float srcX = 0, srcY = 0, srcW = 0, srcH = 0;
    // Where: the centre, the size (for text: the box), the clockwise angle in degrees.
    float cx = 0, cy = 0, w = 0, h = 0, angle = 0;
    bool flipX = false, flipY = false;
    std::uint32_t rgba = 0xffffffff;  // tint
    TextStyle text;                   // Text only
    bool clipToBox = false;           // Text: one line kept inside the box, its end in view
    bool caret = false;               // Text: a cursor after the text's end
    // Drawn only inside this rectangle of frame pixels (a ClipRect above the object), when set.
    bool clipped = false;
    float clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;

    friend bool operator==(const DrawItem&, const DrawItem&) = default;
};

// Buttons that are not interactable show their Image at this tint (multiplied in).
inline constexpr float kDisabledTint = 0.5f;

// What the scene draws, in order, written into `items` over what it held: the slots keep their
// capacity, so a settled scene's lists cost no allocation.
void BuildDrawList(const Scene& scene, const CameraView& view, std::vector<DrawItem>& items);
// What the frame does not show and would if it were shown where it is, in no particular order:
// the items of hidden objects (the art a panel or popup will need once it opens) and those of
// shown objects outside the frame or their clip box (a scroll panel's other pages, the rest of
// a list). Into `items` as above.
void BuildAheadDrawList(const Scene& scene, const CameraView& view, std::vector<DrawItem>& items);

std::uint32_t PackColor(Color c);

}  // namespace engine
