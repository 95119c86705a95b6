/*
 * Keeps the object tree: each object owns its children and components and points back to its
 * parent and scene. World values are not cached but worked out on demand by walking up the
 * parents, so a changed local value shows at once in the whole subtree. SetParent moves ownership
 * between lists, and AddComponent links a component to its object before the world hears of it.
 */
#include "engine/core/scene_object.h"

#include <algorithm>

#include "engine/core/scene.h"
#include "engine/core/world.h"

namespace engine {

SceneObject::SceneObject(Scene& scene, std::string objectName) : name(std::move(objectName)), scene_(&scene) {}

SceneObject::~SceneObject() {
    // Children first, then components, so that nothing below refers to a half-destroyed parent.
    children_.clear();
    components_.clear();
}

// One hidden ancestor is enough to hide the object; the flags below it are not changed.
bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void SceneObject::SetActive(bool active) { active_ = active; }

Affine2D SceneObject::WorldMatrix() const {
    Affine2D m = LocalMatrix();
    // Each parent is multiplied on the left, so for A/B/C the result is A * (B * C) and the local
    // transform of C applies first.
    for (const SceneObject* p = parent_; p; p = p->parent_) m = p->LocalMatrix() * m;
    return m;
}

Vec3 SceneObject::WorldPosition() const {
    // The object's own rotation and scale do not move its origin, so the parent's matrix is
    // enough.
    return parent_ ? parent_->WorldMatrix().Apply(localPosition) : localPosition;
}

void SceneObject::SetWorldPosition(Vec3 world) {
    localPosition = parent_ ? parent_->WorldMatrix().Inverse().Apply(world) : world;
}

// Multiplies the scales axis by axis and leaves rotation out: 2 under a parent of 3 gives 6.
Vec3 SceneObject::WorldScale() const {
    Vec3 s = localScale;
    for (const SceneObject* p = parent_; p; p = p->parent_) {
        s.x *= p->localScale.x;
        s.y *= p->localScale.y;
        s.z *= p->localScale.z;
    }
    return s;
}

SceneObject* SceneObject::Child(std::string_view childName) const {
    for (auto& c : children_)
        if (c->name == childName) return c.get();
    return nullptr;
}

// The object must already be in its parent's list or the scene's roots, as AddChild and CreateRoot
// leave it. It goes to the end of the new list; with the same parent nothing changes, not even its
// position among siblings.
void SceneObject::SetParent(SceneObject* newParent, bool keepWorldPosition) {
    if (newParent == parent_) return;
    // Checked before anything is changed: a cycle would cut the subtree off from the roots and
    // make the walks up the parents endless.
    for (SceneObject* p = newParent; p; p = p->parent_)
        if (p == this) throw std::invalid_argument("cannot move " + Path() + " under its own descendant");
    // Must be taken while parent_ is still the old parent.
    const Affine2D worldBefore = WorldMatrix();
    auto& from = parent_ ? parent_->children_ : scene_->roots_;
    auto it = std::find_if(from.begin(), from.end(), [this](auto& p) { return p.get() == this; });
    // Holds ownership while the object is in neither list; erasing the slot first would destroy
    // it.
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);
    parent_ = newParent;
    (newParent ? newParent->children_ : scene_->roots_).push_back(std::move(self));
    if (keepWorldPosition) {
        // With the object at world x 10 and a new parent moved by 4, unrotated and unscaled, local
        // x becomes 6. Only the position is taken over; local rotation and scale keep their
        // values.
        const Affine2D local = newParent ? newParent->WorldMatrix().Inverse() * worldBefore : worldBefore;
        localPosition = {local.tx, local.ty, local.tz};
    }
}

std::size_t SceneObject::SiblingIndex() const {
    const auto& siblings = parent_ ? parent_->children_ : scene_->roots_;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return i;
    return 0;
}

std::string SceneObject::Path() const {
    std::string path;
    // Goes from the object upwards and puts each name in front: "/Coins", "/Top/Coins",
    // "/Canvas/Top/Coins".
    for (const SceneObject* o = this; o; o = o->parent_) path = "/" + o->name + path;
    return path;
}

SceneObject& SceneObject::AddChild(std::string childName) {
    auto child = std::make_unique<SceneObject>(*scene_, std::move(childName));
    child->parent_ = this;
    children_.push_back(std::move(child));
    // The reference survives later growth of children_, which moves only the owning pointers.
    return *children_.back();
}

Component* SceneObject::GetComponent(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->TypeName() == typeName) return c.get();
    return nullptr;
}

// Takes ownership but keeps only a pointer to type, which must outlive the component. Owner and
// type are set before OnComponentAdded, so the world is given a component that is already linked.
Component& SceneObject::AddComponent(std::unique_ptr<Component> component, const TypeInfo& type) {
    component->owner_ = this;
    component->type_ = &type;
    components_.push_back(std::move(component));
    Component& c = *components_.back();
    scene_->world().OnComponentAdded(c);
    return c;
}

void SceneObject::Visit(const std::function<void(SceneObject&)>& f) {
    f(*this);
    // Index loop: f may add children.
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->Visit(f);
}

}  // namespace engine
