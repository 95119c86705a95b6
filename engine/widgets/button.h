#pragma once
// A clickable control over its object's rectangle (the Image on the same object, or
// `size`). A click (press and release over it) calls every onClick binding in order.
// While not interactable it is drawn greyed and ignores clicks.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/method_binding.h"
#include "engine/core/type_info.h"

namespace engine {

class Button : public Behaviour {
public:
    static constexpr const char* kTypeName = "Button";
    bool interactable = true;
    std::vector<MethodBinding> onClick;
    Vec2 size{0, 0};  // hit rectangle; 0: the Image's
    static void Describe(Schema<Button>& s);
    // What a user's click does; also callable by name.
    void Click() {
        if (!interactable) return;
        for (const auto& b : onClick) b.Invoke();
    }
};

}  // namespace engine
