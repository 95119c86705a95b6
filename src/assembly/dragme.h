#pragma once
// A body part that the pointer picks up, drags across the screen and drops: released
// anywhere, it is back at its home place in the body-parts list at once. Whether it is
// placed on the character is decided by the slots (Builder), while it is still dragged.
#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_info.h"

namespace game {

class Dragme : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Dragme";
    static void Describe(engine::Schema<Dragme>& s);

    float distance = 10;  // depth in front of the camera at which the pointer is turned into a world point
    float startTime = 0;  // frame time of the latest drag step; 0 after a release

    void OnPointerDown() override;
    void OnDrag() override;
    void OnPointerUp() override;
};

}  // namespace game
