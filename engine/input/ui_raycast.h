#pragma once
// Which user-interface element is under a world point, the way a pointer press finds its
// target: the raycast targets (enabled Images with raycastTarget, and Buttons given their own
// hit size) on shown objects, the last drawn on top; then the first Button or InputField on
// that object or one of its parents (an icon inside a button presses the button). Outside a
// ClipRect nothing below it is hit, as nothing below it is drawn there.
#include "engine/core/math.h"

namespace engine {

class Button;
class Collider2D;
class InputField;
class Scene;
class SceneObject;

struct UiHit {
    SceneObject* element = nullptr;  // the topmost raycast target, or nullptr
    Button* button = nullptr;        // the control it belongs to, if any
    InputField* field = nullptr;
};

UiHit RaycastUi(const Scene& scene, Vec2 worldPoint);

// The topmost (last drawn) enabled collider on a shown object whose shape holds the point.
Collider2D* TopmostCollider(const Scene& scene, Vec2 worldPoint);

// The rectangle a Button takes presses in, in its object's own units: its size, else its
// Image's, else its Label's; zero when it has none.
Vec2 ButtonHitSize(const Button& button);

// Whether a rectangle of that size centred on the object holds the world point (the object's
// whole transform applies, rotation included).
bool RectHolds(const SceneObject& object, Vec2 size, Vec2 worldPoint);

}  // namespace engine
