/*
 * Turns a collider into a plain world-space box or circle, then answers overlap and point queries
 * on that value alone. WorldShapeOf reads the object's matrix at the time of the call, so a shape
 * goes stale once the object moves. The circle tests compare squared distances and so need no
 * square root.
 */
#include "engine/physics/collider_shape.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/physics/collider2d.h"

namespace engine {

std::optional<WorldShape> WorldShapeOf(const Collider2D& collider) {
    const SceneObject& o = collider.sceneObject();
    const Affine2D m = o.WorldMatrix();
    const Vec3 c = m.Apply({collider.offset.x, collider.offset.y, 0});
    // Scale factors of the linear part: the lengths of its columns.
    const float sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    WorldShape s;
    s.center = {c.x, c.y};
    if (auto* box = dynamic_cast<const BoxCollider2D*>(&collider)) {
        s.kind = WorldShape::Kind::Box;
        // abs keeps the half extents from going negative when a size is; a width of 100 at scale 2
        // gives a half width of 100.
        s.halfSize = {std::abs(box->size.x) * sx / 2, std::abs(box->size.y) * sy / 2};
        return s;
    }
    if (auto* circle = dynamic_cast<const CircleCollider2D*>(&collider)) {
        s.kind = WorldShape::Kind::Circle;
        s.radius = std::abs(circle->radius) * std::max(sx, sy);
        return s;
    }
    return std::nullopt;
}

namespace {
bool BoxCircle(const WorldShape& box, const WorldShape& circle) {
    // Clamping the circle's center to the box gives the nearest point of the box. With a box from
    // -50 to 50 on both axes and a circle of radius 10 at (55, 0), that point is (50, 0), and 25 <
    // 100 means overlap.
    const float nx = std::clamp(circle.center.x, box.center.x - box.halfSize.x, box.center.x + box.halfSize.x);
    const float ny = std::clamp(circle.center.y, box.center.y - box.halfSize.y, box.center.y + box.halfSize.y);
    const float dx = circle.center.x - nx, dy = circle.center.y - ny;
    return dx * dx + dy * dy < circle.radius * circle.radius;
}
}  // namespace

bool Overlaps(const WorldShape& a, const WorldShape& b) {
    using K = WorldShape::Kind;
    if (a.kind == K::Box && b.kind == K::Box)
        return std::abs(a.center.x - b.center.x) < a.halfSize.x + b.halfSize.x &&
               std::abs(a.center.y - b.center.y) < a.halfSize.y + b.halfSize.y;
    if (a.kind == K::Circle && b.kind == K::Circle) {
        const float dx = a.center.x - b.center.x, dy = a.center.y - b.center.y, r = a.radius + b.radius;
        return dx * dx + dy * dy < r * r;
    }
    // Only mixed pairs get here; the box must go first for BoxCircle.
    return a.kind == K::Box ? BoxCircle(a, b) : BoxCircle(b, a);
}

bool Contains(const WorldShape& s, Vec2 p) {
    if (s.kind == WorldShape::Kind::Box)
        return std::abs(p.x - s.center.x) <= s.halfSize.x && std::abs(p.y - s.center.y) <= s.halfSize.y;
    const float dx = p.x - s.center.x, dy = p.y - s.center.y;
    return dx * dx + dy * dy <= s.radius * s.radius;
}

}  // namespace engine
