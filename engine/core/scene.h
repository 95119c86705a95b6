#pragma once
// A scene: a name and a tree of scene objects.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"

namespace engine {

class World;

class Scene {
public:
    Scene(World& world, std::string name) : world_(world), name_(std::move(name)) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    World& world() const { return world_; }
    const std::string& name() const { return name_; }

    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
    SceneObject& CreateRoot(std::string objectName);
    // "/A/B/C": the first object with those names, from the roots down. nullptr if none.
    SceneObject* Find(std::string_view path) const;
    void Visit(const std::function<void(SceneObject&)>& f) const;

    // A copy of `original` and its whole subtree with their components, placed under
    // `parent` (nullptr: as a root) at the original's local transform. References inside
    // the copied subtree point at the copies. New behaviours get Awake at once.
    SceneObject& Instantiate(const SceneObject& original, SceneObject* parent);

private:
    friend class SceneObject;
    World& world_;
    std::string name_;
    std::vector<std::unique_ptr<SceneObject>> roots_;
};

}  // namespace engine
