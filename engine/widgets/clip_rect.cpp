/*
 * Finds the world box an object is clipped to by walking from it up through its parents and
 * intersecting the box of each enabled ClipRect. Nothing is cached: each call reads the current
 * transforms. ClippedAt tests one point against that result.
 */
#include "engine/widgets/clip_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/schema.h"

namespace engine {

void ClipRect::Describe(Schema<ClipRect>& s) { s.Field("size", &ClipRect::size).Field("enabled", &ClipRect::enabled); }

namespace {
WorldBox BoxAround(const SceneObject& o, Vec2 size) {
    const Affine2D m = o.WorldMatrix();
    const float hx = std::abs(size.x) / 2, hy = std::abs(size.y) / 2;
    // Starts as a point at the rectangle's centre and grows over the transformed corners: 100 x 40
    // turned by 90 degrees becomes 40 wide and 100 tall.
    WorldBox box{m.tx, m.ty, m.tx, m.ty};
    for (const Vec2 corner : {Vec2{-hx, -hy}, Vec2{hx, -hy}, Vec2{-hx, hy}, Vec2{hx, hy}}) {
        const Vec3 p = m.Apply({corner.x, corner.y, 0});
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.bottom = std::min(box.bottom, p.y);
        box.top = std::max(box.top, p.y);
    }
    return box;
}
}  // namespace

std::optional<WorldBox> ClipBoxOf(const SceneObject& object) {
    std::optional<WorldBox> clip;
    for (const SceneObject* o = &object; o; o = o->parent()) {
        const ClipRect* rect = o->GetComponent<ClipRect>();
        if (!rect || !rect->enabled) continue;
        const WorldBox box = BoxAround(*o, rect->size);
        if (!clip) {
            clip = box;
            continue;
        }
        // Boxes that do not overlap leave left beyond right, which Empty() reports.
        clip->left = std::max(clip->left, box.left);
        clip->right = std::min(clip->right, box.right);
        clip->bottom = std::max(clip->bottom, box.bottom);
        clip->top = std::min(clip->top, box.top);
    }
    return clip;
}

bool ClippedAt(const SceneObject& object, Vec2 worldPoint) {
    const std::optional<WorldBox> clip = ClipBoxOf(object);
    // Holds counts the edges as inside, so a zero-width box needs the Empty test.
    return clip && (clip->Empty() || !clip->Holds(worldPoint));
}

}  // namespace engine
