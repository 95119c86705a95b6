#pragma once
// A list that scrolls up and down inside a window of the screen: the object's ClipRect is the
// window, `content` (a child laid out by a GridLayout, its origin at the top-left of its first
// cell) the list. The content's top edge starts at the window's top; dragging over the window
// (a finger, or the mouse held down) or turning the mouse wheel over it moves the content up and
// down, never further than the content's first row at the top or its last row at the bottom.
// A press that becomes a drag is a scroll, not a click: a button under it stays unpressed. The
// input module drives the drag and the wheel; the range is kept every frame, so content that
// grows or shrinks while shown stays within reach.
#include "engine/core/behaviour.h"
#include "engine/core/handle.h"
#include "engine/core/type_info.h"

namespace engine {

class SceneObject;

class ScrollRect : public Behaviour {
public:
    static constexpr const char* kTypeName = "ScrollRect";
    Handle<SceneObject> content;
    float wheelStep = 120;  // how far one notch of the mouse wheel scrolls, in the object's units
    static void Describe(Schema<ScrollRect>& s);

    void Update() override;

    // How far the content is scrolled down from its top, and the most it can be, in this
    // object's units.
    float scroll() const { return scroll_; }
    float MaxScroll() const;
    // Scrolls to that distance from the top, kept within range.
    void ScrollTo(float distance);
    void ScrollToTop() { ScrollTo(0); }
    // Wheel notches, positive away from the user (towards the top of the list).
    void Wheel(float notches) { ScrollTo(scroll_ - notches * wheelStep); }

    // A drag that began at world height `worldY`, and where the pointer is now.
    void BeginDrag(float worldY);
    void DragTo(float worldY);

private:
    // The window's height, and world units per unit of this object, vertically.
    float ViewHeight() const;
    float WorldScaleY() const;
    void Place();

    float scroll_ = 0;
    float grabY_ = 0, grabScroll_ = 0;
};

}  // namespace engine
