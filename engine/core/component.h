#pragma once
// Components: the pieces of behaviour and data attached to scene objects.
#include <string>

#include "engine/core/handle.h"
#include "engine/core/json_fwd.h"

namespace engine {

class SceneObject;
class World;
struct TypeInfo;

class Component : public Trackable {
public:
    Component() = default;
    // Copies (for copies of a template object) keep field values but belong to no object yet.
    Component(const Component& other) : Trackable(other), enabled(other.enabled) {}
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    SceneObject& sceneObject() const { return *owner_; }
    World& world() const;
    // The registered type, with its fields and callable methods.
    const TypeInfo& type() const { return *type_; }
    const std::string& TypeName() const;
    // What the component does at run time beyond its scene fields (what plays, what was played),
    // for scripts' `print` and for tests; null when there is nothing to tell.
    virtual Json RuntimeState() const;

    // A disabled component gets no Start or Update; anything else still reaches it.
    bool enabled = true;

private:
    friend class SceneObject;
    SceneObject* owner_ = nullptr;  // the owning object; a component never outlives it
    const TypeInfo* type_ = nullptr;
};

}  // namespace engine
