#pragma once
// Where a collider is in the world this frame: its object's world position plus the offset,
// sized by the object's world scale. Boxes stay axis-aligned (rotation is not applied); a
// circle's radius grows with the larger of the two scale factors.
#include <optional>

#include "engine/core/math.h"

namespace engine {

class Collider2D;

struct WorldShape {
    enum class Kind { Box, Circle } kind = Kind::Box;
    Vec2 center;
    Vec2 halfSize;      // boxes
    float radius = 0;   // circles
    float MinX() const { return center.x - (kind == Kind::Box ? halfSize.x : radius); }
    float MaxX() const { return center.x + (kind == Kind::Box ? halfSize.x : radius); }
};

// nullopt for a collider kind this module does not know.
std::optional<WorldShape> WorldShapeOf(const Collider2D& collider);

// Interiors overlap (shapes that only touch at an edge do not).
bool Overlaps(const WorldShape& a, const WorldShape& b);
// The point is inside or on the edge.
bool Contains(const WorldShape& s, Vec2 point);

}  // namespace engine
