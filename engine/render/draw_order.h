#pragma once
// The order in which objects are drawn, and so which one is on top: by the `order` of the
// object's SpriteRenderer, Image or Label, lowest first, across the whole scene; objects of
// equal order keep their tree order (depth first, a parent before its children, earlier
// siblings before later ones). A scene sets bands of orders (background, characters,
// interface, popups), and a rig can layer the pieces of different bones by order alone.
// Hidden objects and everything below them are skipped.
#include <functional>

namespace engine {

class Scene;
class SceneObject;

// The object's `order` (of its first SpriteRenderer, Image or Label; 0 without one).
int DrawOrderOf(const SceneObject& object);

// Visits the shown objects in drawing order.
void VisitInDrawOrder(const Scene& scene, const std::function<void(SceneObject&)>& visit);

}  // namespace engine
