#pragma once
// Scene objects: a name, a tag, an active flag, a transform and components, in a tree.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Scene;

class SceneObject : public Trackable {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    std::string name;
    std::string tag;

    Scene& scene() const { return *scene_; }

    // Shown or hidden: the object's own flag, and whether it and every parent are shown.
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    // Transform, local to the parent. Rotation is in degrees about z.
    Vec3 localPosition{};
    float localRotation = 0;
    Vec3 localScale{1, 1, 1};
    Affine2D LocalMatrix() const { return Affine2D::FromTRS(localPosition, localRotation, localScale); }
    Affine2D WorldMatrix() const;
    Vec3 WorldPosition() const;
    void SetWorldPosition(Vec3 world);
    Vec3 WorldScale() const;

    // Tree. Children are owned by their parent, roots by the scene.
    SceneObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
    SceneObject* Child(std::string_view childName) const;
    // Moves this object under newParent (nullptr: to the scene's roots). With keepWorldPosition
    // the object stays where it is on screen; otherwise its local values are kept.
    void SetParent(SceneObject* newParent, bool keepWorldPosition = true);
    std::size_t SiblingIndex() const;
    // The path of names from the root, "/Canvas/Top/Coins".
    std::string Path() const;
    SceneObject& AddChild(std::string childName);

    // Components.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    Component* GetComponent(std::string_view typeName) const;
    template <class T>
    T& AddComponent();
    Component& AddComponent(std::unique_ptr<Component> component, const TypeInfo& type);

    // Visits this object and its descendants in tree order.
    void Visit(const std::function<void(SceneObject&)>& f);

private:
    friend class Scene;
    Scene* scene_;
    SceneObject* parent_ = nullptr;
    bool active_ = true;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine

#include "engine/core/type_info.h"

namespace engine {
template <class T>
T& SceneObject::AddComponent() {
    return static_cast<T&>(AddComponent(std::make_unique<T>(), TypeInfoOf<T>()));
}
}  // namespace engine
