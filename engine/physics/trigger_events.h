#pragma once
// Calls scene bindings when another collider begins to overlap this object's trigger (or
// this object's collider begins to overlap a trigger): `{ "target": path, "method":
// "Type.Method", "arg": value }`, as a button's onClick. With `tag` set, only objects of
// that tag count.
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/method_binding.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_info.h"
#include "engine/physics/collider2d.h"

namespace engine {

class TriggerEvents : public Behaviour {
public:
    static constexpr const char* kTypeName = "TriggerEvents";
    std::vector<MethodBinding> onEnter;
    std::string tag;
    static void Describe(Schema<TriggerEvents>& s);
    void OnTriggerEnter2D(Collider2D& other) override {
        if (!enabled || (!tag.empty() && other.sceneObject().tag != tag)) return;
        for (const auto& b : onEnter) b.Invoke();
    }
};

}  // namespace engine
