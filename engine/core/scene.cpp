/*
 * Owns the root objects of a scene, finds objects by path and copies subtrees. Instantiate works
 * in passes: CopyTree builds the objects, then the components are cloned, their references
 * redirected and their behaviours awoken. The passes share a map from originals to copies and a
 * job list that pairs the objects.
 */
#include "engine/core/scene.h"

#include "engine/core/behaviour.h"
#include "engine/core/world.h"

namespace engine {

Scene::~Scene() { roots_.clear(); }

SceneObject& Scene::CreateRoot(std::string objectName) {
    roots_.push_back(std::make_unique<SceneObject>(*this, std::move(objectName)));
    return *roots_.back();
}

// For "/A/B" the loop matches "A" among the roots, then "B" among the children of that object. It
// does not go back: if two roots are named "A" and only the second has a "B", the result is
// nullptr.
SceneObject* Scene::Find(std::string_view path) const {
    if (path.empty() || path[0] != '/') return nullptr;
    path.remove_prefix(1);
    const std::vector<std::unique_ptr<SceneObject>>* level = &roots_;
    SceneObject* found = nullptr;
    while (true) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        found = nullptr;
        for (auto& o : *level)
            if (o->name == part) {
                found = o.get();
                break;
            }
        if (!found) return nullptr;
        if (slash == std::string_view::npos) return found;
        path.remove_prefix(slash + 1);
        level = &found->children();
    }
}

// Goes by index because f may add roots, which can move the vector's storage; roots added this way
// are visited too.
void Scene::Visit(const std::function<void(SceneObject&)>& f) const {
    for (std::size_t i = 0; i < roots_.size(); ++i) roots_[i]->Visit(f);
}

namespace {
struct CopyJob {
    const SceneObject* original;
    SceneObject* copy;
};

// Copies objects only, parents before children, and notes each pair in jobs so that the components
// can follow in the same order.
void CopyTree(const SceneObject& original, SceneObject& copy, Remapping& map, std::vector<CopyJob>& jobs) {
    copy.tag = original.tag;
    copy.SetActive(original.activeSelf());
    copy.localPosition = original.localPosition;
    copy.localRotation = original.localRotation;
    copy.localScale = original.localScale;
    map[&original] = &copy;
    jobs.push_back({&original, &copy});
    for (auto& child : original.children()) CopyTree(*child, copy.AddChild(child->name), map, jobs);
}
}  // namespace

SceneObject& Scene::Instantiate(const SceneObject& original, SceneObject* parent) {
    Remapping map;
    std::vector<CopyJob> jobs;
    SceneObject& root = parent ? parent->AddChild(original.name) : CreateRoot(original.name);
    CopyTree(original, root, map, jobs);
    // Components after the whole tree exists, so that references can be redirected.
    std::vector<Component*> created;
    for (auto& job : jobs)
        for (auto& c : job.original->components()) {
            const TypeInfo& type = c->type();
            if (!type.clone) throw std::runtime_error("cannot copy " + job.original->Path() + ": its " + type.name + " component cannot be copied");
            Component& copy = job.copy->AddComponent(type.clone(*c), type);
            // Components go into the same map as objects, so a field can be redirected whichever
            // of the two it refers to.
            map[c.get()] = &copy;
            created.push_back(&copy);
        }
    // Needs the full map: a component may refer to one that was cloned after it.
    for (Component* c : created)
        for (auto& field : c->type().fields) field.remap(*c, map);
    // Comes last, so that an Awake finds the copied tree complete and its references already
    // redirected.
    for (Component* c : created)
        if (auto* b = dynamic_cast<Behaviour*>(c)) world_.AwakeNow(*b);
    return root;
}

}  // namespace engine
