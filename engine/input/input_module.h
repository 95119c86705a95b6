#pragma once
// The input module: once a frame, in the input phase, it takes the platform's events (SDL's
// mouse, touch, text and keys, in a window) and the events scripts and tests inject, in the
// order they came, updates the Input service and dispatches:
//
//  * a press whose topmost user-interface element belongs to a Button goes to that button,
//    which is clicked if the release comes over the same button while it is interactable;
//    a press on an InputField focuses it (a press anywhere else ends the editing);
//  * any other press goes to the topmost 2D collider under the pointer: OnPointerDown on every
//    enabled behaviour of its object, OnDrag on them every later frame while the pointer is
//    held, and OnPointerUp at the release, to the object that was pressed, wherever the
//    pointer is then. A press on a button starts no drag on what lies below it;
//  * a press inside a ScrollRect (on its rows, its buttons or between them) that moves further
//    than a small distance while held scrolls it and is no longer a click; the mouse wheel
//    scrolls the ScrollRect under the pointer.
//
// One pointer drives all this: the mouse, or the first finger down. Touches are also listed
// with their phases (a mouse alone lists none, as on a desktop). A pointer changes between up
// and down at most once a frame, so a press and its release always fall in different frames.
#include <deque>
#include <map>
#include <vector>

#include "engine/core/handle.h"
#include "engine/input/input.h"
#include "engine/input/input_events.h"

struct SDL_Window;

namespace engine {

class Behaviour;
class Button;
class InputField;
class Renderer;
class SceneObject;
class ScrollRect;
class World;

class InputModule {
public:
    // With a windowed renderer the module reads SDL's events; otherwise only injected ones.
    InputModule(World& world, Input& input, Renderer* windowed);
    InputModule(const InputModule&) = delete;
    InputModule& operator=(const InputModule&) = delete;

    // Adds an event to be handled in the next input phase.
    void Inject(InputEvent event) { queue_.push_back(std::move(event)); }
    // The same, for brevity in tests and scripts.
    void Mouse(PointerEvent::Action action, Vec2 position) { Inject(PointerEvent{action, PointerEvent::Source::Mouse, 0, position}); }
    void Finger(PointerEvent::Action action, int finger, Vec2 position) {
        Inject(PointerEvent{action, PointerEvent::Source::Touch, finger, position});
    }

    // One input phase (the module's hook calls it once a frame).
    void Step();

private:
    struct TouchState {
        Touch touch;
    };

    void PumpPlatform();
    // Applies one event; false when it must wait for the next frame.
    bool Apply(const InputEvent& e);
    // Puts this frame's pointer state into the Input service (before each dispatch, so that
    // handlers read where the pointer is).
    void Publish();
    void Press(Vec2 screen);
    void Release(Vec2 screen, bool cancelled);
    void Drag();
    // The press moved: past the threshold it becomes a scroll of the ScrollRect it began in.
    void MoveScroll();
    void Wheel(const WheelEvent& wheel);
    void Focus(InputField* field);
    void SendPointer(SceneObject& object, void (*call)(Behaviour&), const char* what);
    Vec2 ToWorld(Vec2 screen) const;

    World& world_;
    Input& input_;
    Renderer* windowed_;
    std::deque<InputEvent> queue_;

    // The pointer that drives presses: the mouse, or one finger.
    bool held_ = false;
    bool downThisFrame_ = false, upThisFrame_ = false;
    bool primaryIsTouch_ = false;
    int primaryFinger_ = 0;
    Vec2 position_{};
    std::map<int, TouchState> touches_;  // by finger
    std::map<long long, int> sdlFingers_;  // SDL's finger ids to ours

    // Pointers (mouse: -1, fingers: their id) that went down or up this frame.
    std::vector<int> changed_;

    Handle<SceneObject> pressedObject_;
    Handle<Button> pressedButton_;
    Handle<InputField> focused_;
    // The ScrollRect the press began in, where it began (world units), and whether it scrolls.
    Handle<ScrollRect> pressedScroll_;
    Vec2 pressWorld_{};
    bool scrolling_ = false;
};

// Adds the module to the world: the Input and InputModule services, the script's
// automation::ScriptInput, and the hook in the input phase. Set the renderer up first.
InputModule& SetUpInput(World& world);

}  // namespace engine
