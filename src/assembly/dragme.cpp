#include "src/assembly/dragme.h"

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "src/app/tullo.h"
#include "engine/core/schema.h"

namespace game {

void Dragme::Describe(engine::Schema<Dragme>& s) {
    s.Field("distance", &Dragme::distance).Field("startTime", &Dragme::startTime);
}

void Dragme::OnPointerDown() {
    Tullo& t = *Tullo::instance;
    t.dragGO = &sceneObject();
    t.dragGO->SetActive(true);
}

void Dragme::OnDrag() {
    Log("Name = " + sceneObject().name);
    startTime = static_cast<float>(time().time());
    Log("3 SECOND DONE");
    const engine::Vec2 pointer = world().Get<engine::Input>().mousePosition;
    engine::Camera* camera = engine::Camera::Main(world());
    if (!camera) throw engine::NullReference("the scene has no camera to turn the pointer into a world point");
    const engine::Vec3 point = camera->ScreenToWorldPoint({pointer.x, pointer.y, distance});
    // The part always lies at z = 0 while dragged, whatever the depth used for the conversion.
    sceneObject().SetWorldPosition({point.x, point.y, 0});
}

void Dragme::OnPointerUp() {
    // The controller's dragged part, which the press made this one, jumps home.
    Tullo::instance->dragGO->localPosition = {0, 0, 0};
    startTime = 0;
}

}  // namespace game
