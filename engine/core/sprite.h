#pragma once
// A picture to draw: a rectangle of a texture with a pivot, and its size in world units.
// Sprites come from asset files (SVG, PNG, JPEG), from pictures made in code (a decoded
// download, a screen capture) or are cut from another picture. A plain value kept here, below
// both the widgets that hold one (Image) and the renderer that makes and draws them; the
// Texture it points to is the renderer's and stays opaque here.
#include <memory>

#include "engine/core/math.h"

namespace engine {

class Texture;

class Sprite {
public:
    std::shared_ptr<Texture> texture;
    // The source rectangle in texture pixels, from the texture's top-left corner.
    float x = 0, y = 0, width = 0, height = 0;
    Vec2 pivot{0.5f, 0.5f};       // 0..1 from the bottom left
    float pixelsPerUnit = 1.0f;   // texture pixels per world unit
    Vec2 WorldSize() const { return {width / pixelsPerUnit, height / pixelsPerUnit}; }
};

}  // namespace engine
