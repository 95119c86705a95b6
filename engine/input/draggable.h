#pragma once
// Lets the user pick its object up by its collider and move it with the pointer, keeping the
// point where it was grabbed under the pointer; with returnHome it jumps back to where it was
// when the pointer is released.
#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"

namespace engine {

class Draggable : public Behaviour {
public:
    static constexpr const char* kTypeName = "Draggable";
    bool returnHome = false;
    static void Describe(Schema<Draggable>& s);

    void OnPointerDown() override;
    void OnDrag() override;
    void OnPointerUp() override;

private:
    Vec2 PointerInWorld() const;
    Vec2 grab_{};
    Vec3 home_{};
};

}  // namespace engine
