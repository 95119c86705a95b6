/*
 * Keeps a list's scroll distance within range and places the content from it. Wheel, drag and the
 * per-frame Update all go through ScrollTo, which clamps the distance before Place moves the
 * content.
 */
#include "engine/input/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/widgets/clip_rect.h"
#include "engine/widgets/grid_layout.h"
#include "engine/core/schema.h"

namespace engine {

void ScrollRect::Describe(Schema<ScrollRect>& s) {
    s.Field("content", &ScrollRect::content).Field("wheelStep", &ScrollRect::wheelStep).Field("enabled", &ScrollRect::enabled);
    s.Method("ScrollToTop", &ScrollRect::ScrollToTop);
}

float ScrollRect::ViewHeight() const {
    const ClipRect* clip = sceneObject().GetComponent<ClipRect>();
    return clip ? std::abs(clip->size.y) : 0.0f;
}

float ScrollRect::WorldScaleY() const {
    const Affine2D m = sceneObject().WorldMatrix();
    // The length of the transformed vertical axis, which stays right when the object is rotated.
    return std::hypot(m.c, m.d);
}

float ScrollRect::MaxScroll() const {
    const SceneObject* list = content.Get();
    const GridLayout* grid = list ? list->GetComponent<GridLayout>() : nullptr;
    if (!grid) return 0;
    const float height = grid->Extent().y * std::abs(list->localScale.y);
    // A list 1000 high in a window of 400 scrolls up to 600; a shorter list gives 0.
    return std::max(0.0f, height - ViewHeight());
}

void ScrollRect::ScrollTo(float distance) {
    scroll_ = std::clamp(distance, 0.0f, MaxScroll());
    Place();
}

void ScrollRect::Place() {
    // The window is centred on the object, so its top is half its height up: for 400, scroll 0
    // puts the content at 200 and scroll 50 at 250.
    if (SceneObject* list = content.Get()) list->localPosition.y = ViewHeight() / 2 + scroll_;
}

void ScrollRect::Update() { ScrollTo(scroll_); }

void ScrollRect::BeginDrag(float worldY) {
    // Each move is measured from this start, so clamped or repeated moves add up no error.
    grabY_ = worldY;
    grabScroll_ = scroll_;
}

void ScrollRect::DragTo(float worldY) {
    const float scale = WorldScaleY();
    // The content follows the pointer: moving it up scrolls further down the list.
    if (scale > 0) ScrollTo(grabScroll_ + (worldY - grabY_) / scale);
}

}  // namespace engine
