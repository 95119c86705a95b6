#pragma once
// What the script expectation `expect inside` needs from the input and render modules: where
// the elements that take pointer input are on screen, and the rectangle an object draws in.
// The input module provides it as a world service; without it the expectation fails.
#include <optional>
#include <string>
#include <vector>

namespace engine {
class SceneObject;
}

namespace engine::automation {

// A rectangle in frame pixels from the bottom left, y up.
struct ScreenRect {
    float left = 0, bottom = 0, right = 0, top = 0;
    // Whether `inner` lies inside this rectangle, allowing `slack` pixels on every side.
    bool Holds(const ScreenRect& inner, float slack) const {
        return inner.left >= left - slack && inner.right <= right + slack && inner.bottom >= bottom - slack &&
               inner.top <= top + slack;
    }
};

struct InteractiveElement {
    SceneObject* object = nullptr;
    std::string kind;  // "button", "input field" or "collider"
    ScreenRect rect;   // where it takes presses
};

class ScriptLayout {
public:
    virtual ~ScriptLayout() = default;
    // Every shown element in the subtree of `root` (root included) that takes pointer input: enabled
    // buttons, input fields, and colliders on objects whose behaviours receive pointer events.
    virtual std::vector<InteractiveElement> InteractiveElements(SceneObject& root) = 0;
    // The rectangle the object draws in (its Image, else Label, else Button, else collider),
    // less `inset` world units on every side (a panel's painted frame); nullopt when it has none.
    virtual std::optional<ScreenRect> ScreenRectOf(SceneObject& object, float inset) = 0;
    // The whole frame.
    virtual ScreenRect Screen() = 0;
};

// The elements of `root` that are not on screen, or (with a panel) not inside `panel`'s rectangle
// within its frame of `frame` world units, each as one line naming the element, its rectangle and
// where it spills. Empty when all are inside.
std::vector<std::string> LayoutSpills(ScriptLayout& layout, SceneObject& root, SceneObject* panel, float frame = 0);

}  // namespace engine::automation
