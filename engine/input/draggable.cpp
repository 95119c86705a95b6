/*
 * Moves an object with the pointer by a fixed offset: the press records object position minus
 * pointer position, and each drag adds it back.
 */
#include "engine/input/draggable.h"

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera_view.h"
#include "engine/core/schema.h"

namespace engine {

void Draggable::Describe(Schema<Draggable>& s) { s.Field("returnHome", &Draggable::returnHome).Field("enabled", &Draggable::enabled); }

Vec2 Draggable::PointerInWorld() const { return MainView(world()).ScreenToWorld(world().Get<Input>().mousePosition); }

void Draggable::OnPointerDown() {
    const Vec3 at = sceneObject().WorldPosition();
    const Vec2 pointer = PointerInWorld();
    // An object at (100, 50) pressed at (90, 45) gives (10, 5); with the pointer at (200, 80) it
    // then sits at (210, 85).
    grab_ = {at.x - pointer.x, at.y - pointer.y};
    // The local position is kept, so the object returns to its place within a parent that has
    // moved meanwhile.
    home_ = sceneObject().localPosition;
}

void Draggable::OnDrag() {
    const Vec2 p = PointerInWorld() + grab_;
    sceneObject().SetWorldPosition({p.x, p.y, sceneObject().WorldPosition().z});
}

void Draggable::OnPointerUp() {
    if (returnHome) sceneObject().localPosition = home_;
}

}  // namespace engine
