/*
 * Finds what lies under a world point, for user-interface elements and for 2D colliders. Both
 * searches visit the scene in draw order and let later hits replace earlier ones, so the object
 * drawn last wins. Points hidden by a clip rectangle hit nothing.
 */
#include "engine/input/ui_raycast.h"

#include <cmath>

#include "engine/core/scene.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/collider_shape.h"
#include "engine/render/draw_order.h"
#include "engine/widgets/button.h"
#include "engine/widgets/clip_rect.h"
#include "engine/widgets/image.h"
#include "engine/widgets/input_field.h"
#include "engine/widgets/label.h"

namespace engine {

// The button's own size wins if either side is nonzero, then its Image's, then its Label's; with
// none of them the size is zero.
Vec2 ButtonHitSize(const Button& button) {
    if (button.size.x != 0 || button.size.y != 0) return button.size;
    if (auto* img = button.sceneObject().GetComponent<Image>()) return img->size;
    if (auto* label = button.sceneObject().GetComponent<Label>()) return label->size;
    return {0, 0};
}

bool RectHolds(const SceneObject& o, Vec2 size, Vec2 p) {
    // Taking the point into the object's local space lets a plain comparison cover rotation and
    // scale. Edges count as inside, and a negative size acts like a positive one.
    const Vec3 local = o.WorldMatrix().Inverse().Apply({p.x, p.y, 0});
    return std::abs(local.x) <= std::abs(size.x) / 2 && std::abs(local.y) <= std::abs(size.y) / 2;
}

namespace {
bool Hits(const SceneObject& o, Vec2 p) {
    for (auto& c : o.components()) {
        if (auto* img = dynamic_cast<const Image*>(c.get()); img && img->enabled && img->raycastTarget && RectHolds(o, img->size, p))
            return true;
        if (auto* b = dynamic_cast<const Button*>(c.get());
            b && b->enabled && (b->size.x != 0 || b->size.y != 0) && RectHolds(o, b->size, p))
            return true;
    }
    return false;
}

// A clip rectangle hides what lies outside it from presses as well as from sight.
bool IsHitBy(const SceneObject& o, Vec2 p) { return Hits(o, p) && !ClippedAt(o, p); }
}  // namespace

UiHit RaycastUi(const Scene& scene, Vec2 p) {
    UiHit hit;
    VisitInDrawOrder(scene, [&](SceneObject& o) {
        if (IsHitBy(o, p)) hit.element = &o;
    });
    // Climbs from the element hit to the nearest enabled button or field, so an icon inside a
    // button presses the button. If one object has both, the earlier component wins.
    for (SceneObject* o = hit.element; o; o = o->parent()) {
        for (auto& c : o->components()) {
            if (auto* b = dynamic_cast<Button*>(c.get()); b && b->enabled) {
                hit.button = b;
                return hit;
            }
            if (auto* f = dynamic_cast<InputField*>(c.get()); f && f->enabled) {
                hit.field = f;
                return hit;
            }
        }
    }
    // The element may be set with no control found, or be null when nothing was hit.
    return hit;
}

// Among several hit colliders on one object, the last in component order is returned; null means
// none was hit.
Collider2D* TopmostCollider(const Scene& scene, Vec2 p) {
    Collider2D* top = nullptr;
    VisitInDrawOrder(scene, [&](SceneObject& o) {
        for (auto& c : o.components())
            if (auto* col = dynamic_cast<Collider2D*>(c.get()); col && col->enabled)
                if (auto shape = WorldShapeOf(*col); shape && Contains(*shape, p) && !ClippedAt(o, p)) top = col;
    });
    return top;
}

}  // namespace engine
