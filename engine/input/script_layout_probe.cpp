/*
 * Computes where objects lie on screen, in frame pixels from the bottom left. InteractiveElements
 * walks the tree under a root through Collect, which builds a control's area from the images and
 * sized buttons under it, takes colliders from objects with an enabled behaviour, and cuts both
 * down to what a clip rectangle leaves. ScreenRectOf measures one object without clipping. The
 * tests for what can be hit mirror those in ui_raycast.cpp, so a change to one side needs the same
 * change on the other.
 */
#include "engine/input/script_layout_probe.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/input/ui_raycast.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/collider_shape.h"
#include "engine/render/camera_view.h"
#include "engine/widgets/button.h"
#include "engine/widgets/clip_rect.h"
#include "engine/widgets/image.h"
#include "engine/widgets/input_field.h"
#include "engine/widgets/label.h"

namespace engine {

using automation::InteractiveElement;
using automation::ScreenRect;

namespace {

// An empty `a` yields `b` alone, so a running union can start from nothing; starting from a zero
// rectangle would pull the screen's origin into the result.
ScreenRect Union(const std::optional<ScreenRect>& a, const ScreenRect& b) {
    if (!a) return b;
    return {std::min(a->left, b.left), std::min(a->bottom, b.bottom), std::max(a->right, b.right), std::max(a->top, b.top)};
}

// The screen rectangle around a world rectangle of `size` centred on the object, its whole
// transform applied (a rotated rectangle gives the rectangle around it).
ScreenRect RectOf(const CameraView& view, const SceneObject& o, Vec2 size) {
    const Affine2D m = o.WorldMatrix();
    std::optional<ScreenRect> r;
    // Visits the four corners, half the size each way from the centre. At one pixel per unit, 100
    // by 40 turned a quarter gives a rectangle 40 wide and 100 high. The union is set after the
    // first corner, so the dereference below holds.
    for (float sx : {-0.5f, 0.5f})
        for (float sy : {-0.5f, 0.5f}) {
            const Vec3 w = m.Apply({size.x * sx, size.y * sy, 0});
            const Vec2 s = view.WorldToScreen({w.x, w.y});
            r = Union(r, ScreenRect{s.x, s.y, s.x, s.y});
        }
    return *r;
}

// A circle is reported as the square around it, twice its radius wide. Gives nullopt when the
// collider has no world shape.
std::optional<ScreenRect> ColliderRect(const CameraView& view, const Collider2D& collider) {
    const auto shape = WorldShapeOf(collider);
    if (!shape) return std::nullopt;
    const Vec2 half = shape->kind == WorldShape::Kind::Box ? shape->halfSize : Vec2{shape->radius, shape->radius};
    const Vec2 a = view.WorldToScreen(shape->center - half), b = view.WorldToScreen(shape->center + half);
    return ScreenRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The part of an element that a clip rectangle above it leaves to be seen and pressed; nullopt
// when it hides all of it (a row scrolled out of a list's window is neither shown nor pressable).
std::optional<ScreenRect> Unclipped(const CameraView& view, const SceneObject& o, const ScreenRect& r) {
    const std::optional<WorldBox> clip = ClipBoxOf(o);
    if (!clip) return r;
    const Vec2 a = view.WorldToScreen({clip->left, clip->bottom}), b = view.WorldToScreen({clip->right, clip->top});
    const ScreenRect c{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    const ScreenRect kept{std::max(r.left, c.left), std::max(r.bottom, c.bottom), std::min(r.right, c.right), std::min(r.top, c.top)};
    // An element from 80 to 120 in height under a clip ending at 100 keeps 80 to 100. One that
    // starts at 100 merely touches the edge and counts as hidden.
    if (kept.right <= kept.left || kept.top <= kept.bottom) return std::nullopt;
    return kept;
}

// A disabled button or field is no control, so what it shows still adds to the press area of a
// control above it, just as RaycastUi passes over it on the way up.
bool IsControl(const SceneObject& o) {
    return std::any_of(o.components().begin(), o.components().end(), [](auto& c) {
        return c->enabled && (dynamic_cast<const Button*>(c.get()) || dynamic_cast<const InputField*>(c.get()));
    });
}

// The rectangles on this object that a press hits, as the input module's raycast finds them.
std::optional<ScreenRect> OwnPressRect(const CameraView& view, const SceneObject& o) {
    std::optional<ScreenRect> r;
    for (auto& c : o.components()) {
        // An image counts only as a raycast target, and a button only with a size of its own; a
        // button of size zero relies on the images on it or under it.
        if (auto* img = dynamic_cast<const Image*>(c.get()); img && img->enabled && img->raycastTarget) r = Union(r, RectOf(view, o, img->size));
        if (auto* b = dynamic_cast<const Button*>(c.get()); b && b->enabled && (b->size.x != 0 || b->size.y != 0))
            r = Union(r, RectOf(view, o, b->size));
    }
    return r;
}

// A control's press area: its own, and that of the shown objects under it up to another control.
void AddPressArea(const CameraView& view, const SceneObject& o, std::optional<ScreenRect>& area) {
    // The area is one rectangle around all the parts, so gaps between them are included. A nested
    // control ends the descent, since it takes the presses on its own branch. Checking activeSelf
    // is enough because Collect has already checked the object at the top.
    if (auto own = OwnPressRect(view, o)) area = Union(area, *own);
    for (auto& child : o.children())
        if (child->activeSelf() && !IsControl(*child)) AddPressArea(view, *child, area);
}

// A press on a collider is delivered to the enabled behaviours of its object, so a collider
// without one is not listed.
bool TakesPointerEvents(const SceneObject& o) {
    return std::any_of(o.components().begin(), o.components().end(),
                       [](auto& c) { return c->enabled && dynamic_cast<const Behaviour*>(c.get()); });
}

// Lists parents before children; a hidden object ends its whole branch. One object can appear
// several times, as a control and once for each enabled collider.
void Collect(const CameraView& view, SceneObject& o, std::vector<InteractiveElement>& out) {
    if (!o.activeInHierarchy()) return;
    if (IsControl(o)) {
        std::optional<ScreenRect> area;
        AddPressArea(view, o, area);
        const bool field = o.GetComponent<InputField>() && o.GetComponent<InputField>()->enabled;
        if (area) area = Unclipped(view, o, *area);
        if (area) out.push_back({&o, field ? "input field" : "button", *area});
    }
    if (TakesPointerEvents(o))
        for (auto& c : o.components())
            if (auto* collider = dynamic_cast<const Collider2D*>(c.get()); collider && collider->enabled)
                if (auto r = ColliderRect(view, *collider))
                    if (auto kept = Unclipped(view, o, *r)) out.push_back({&o, "collider", *kept});
    for (auto& child : o.children()) Collect(view, *child, out);
}

}  // namespace

std::vector<InteractiveElement> ScriptLayoutProbe::InteractiveElements(SceneObject& root) {
    std::vector<InteractiveElement> out;
    Collect(MainView(world_), root, out);
    return out;
}

std::optional<ScreenRect> ScriptLayoutProbe::ScreenRectOf(SceneObject& o, float inset) {
    const CameraView view = MainView(world_);
    // The inset comes off both sides in the object's own units, before its transform: width 100
    // with inset 10 leaves 80. The floor at zero collapses a small rectangle onto its centre
    // instead of turning it inside out.
    auto less = [inset](Vec2 size) { return Vec2{std::max(0.0f, size.x - 2 * inset), std::max(0.0f, size.y - 2 * inset)}; };
    if (auto* img = o.GetComponent<Image>()) return RectOf(view, o, less(img->size));
    if (auto* label = o.GetComponent<Label>()) return RectOf(view, o, less(label->size));
    if (auto* b = o.GetComponent<Button>(); b && (b->size.x != 0 || b->size.y != 0)) return RectOf(view, o, less(b->size));
    for (auto& c : o.components())
        if (auto* collider = dynamic_cast<const Collider2D*>(c.get())) return ColliderRect(view, *collider);
    return std::nullopt;
}

ScreenRect ScriptLayoutProbe::Screen() {
    const CameraView view = MainView(world_);
    return {0, 0, static_cast<float>(view.frameWidth), static_cast<float>(view.frameHeight)};
}

}  // namespace engine
