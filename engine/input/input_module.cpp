/*
 * Turns queued pointer, text, key and wheel events into the state of the Input service and into
 * calls on widgets and behaviours. Each Step ages the touches, applies events from the front of
 * queue_ until one has to wait, publishes the result and sends drags. A press picks a field, a
 * button or a collider's object, and handles remember the latter two until the release; a scroll
 * area around the press can take it over from a button. One pointer at a time, the mouse or a
 * finger, does the pressing, while other fingers only show up in the touch list.
 */
#include "engine/input/input_module.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/input/script_layout_probe.h"
#include "engine/input/script_pointer.h"
#include "engine/input/scroll_rect.h"
#include "engine/input/ui_raycast.h"
#include "engine/physics/collider2d.h"
#include "engine/render/camera_view.h"
#include "engine/render/renderer.h"
#include "engine/widgets/button.h"
#include "engine/widgets/grid_layout.h"
#include "engine/widgets/input_field.h"

namespace engine {

namespace {
// Negative, to stay apart from finger numbers, which count from 0.
constexpr int kMouse = -1;  // the mouse among the pointers that changed this frame
// How far (world units; the design is 1080 wide) a press may move and still be a click.
constexpr float kScrollThreshold = 24;

// The enabled ScrollRect on the object or the nearest parent that has one.
ScrollRect* ScrollRectAround(SceneObject* o) {
    // The search starts at the object itself and passes over disabled ScrollRects.
    for (; o; o = o->parent())
        if (auto* s = o->GetComponent<ScrollRect>(); s && s->enabled) return s;
    return nullptr;
}
}  // namespace

InputModule::InputModule(World& world, Input& input, Renderer* windowed) : world_(world), input_(input), windowed_(windowed) {
    // Text arrives only while an input field is focused.
    if (windowed_) SDL_StopTextInput();
}

void InputModule::Step() {
    if (windowed_) PumpPlatform();
    // Touches that ended last frame are gone; the others stand still until they move.
    for (auto it = touches_.begin(); it != touches_.end();) {
        const TouchPhase phase = it->second.touch.phase;
        if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) {
            it = touches_.erase(it);
        } else {
            it->second.touch.phase = TouchPhase::Stationary;
            ++it;
        }
    }
    changed_.clear();
    downThisFrame_ = upThisFrame_ = false;
    while (!queue_.empty()) {
        // Handlers may inject events; take this one out first.
        InputEvent e = std::move(queue_.front());
        queue_.pop_front();
        // A refused event goes back to the front, and all behind it wait with it, which keeps
        // their order. A quick tap queued as down and up thus spans two frames, and components can
        // see both the press and the release.
        if (!Apply(e)) {
            queue_.push_front(std::move(e));
            break;
        }
    }
    // Presses and releases have published already; this covers moves and the other fingers.
    Publish();
    // Drags begin the frame after the press and then come every frame while held, even if the
    // pointer stands still.
    if (held_ && !downThisFrame_) Drag();
}

void InputModule::Publish() {
    input_.SetMouse(position_, downThisFrame_, held_, upThisFrame_);
    std::vector<Touch> list;
    for (auto& [finger, state] : touches_) list.push_back(state.touch);
    input_.SetTouches(std::move(list));
}

bool InputModule::Apply(const InputEvent& event) {
    if (auto* text = std::get_if<TextEvent>(&event)) {
        // Text for a hidden or disabled field, or with no field focused, is dropped: true means
        // used up, not delivered.
        if (InputField* f = focused_.Get(); f && f->enabled && f->sceneObject().activeInHierarchy()) f->AppendText(text->text);
        return true;
    }
    if (auto* wheel = std::get_if<WheelEvent>(&event)) {
        Wheel(*wheel);
        return true;
    }
    if (auto* key = std::get_if<KeyEvent>(&event)) {
        InputField* f = focused_.Get();
        if (!f) return true;
        if (key->key == Key::Backspace) f->Backspace();
        if (key->key == Key::Return || key->key == Key::Escape) Focus(nullptr);
        return true;
    }
    const PointerEvent& p = std::get<PointerEvent>(event);
    using A = PointerEvent::Action;
    const bool touch = p.source == PointerEvent::Source::Touch;
    const int id = touch ? p.finger : kMouse;
    const bool transition = p.action != A::Move;
    // Each pointer gets one down, up or cancel a frame; moves are not held back. This test must
    // precede every state change, because a refused event is applied again from the top next
    // frame.
    if (transition && std::find(changed_.begin(), changed_.end(), id) != changed_.end()) return false;
    if (transition) changed_.push_back(id);

    if (touch) {
        auto it = touches_.find(p.finger);
        if (p.action == A::Down && it == touches_.end()) touches_[p.finger] = {Touch{p.finger, p.position, TouchPhase::Began}};
        if (it != touches_.end()) {
            it->second.touch.position = p.position;
            // A touch that moves in the frame it went down stays Began, so that its start is not
            // missed.
            if (p.action == A::Move && it->second.touch.phase != TouchPhase::Began) it->second.touch.phase = TouchPhase::Moved;
            if (p.action == A::Up) it->second.touch.phase = TouchPhase::Ended;
            if (p.action == A::Cancel) it->second.touch.phase = TouchPhase::Canceled;
        }
    }

    // Is this the pointer that presses? The mouse, unless a finger holds; a finger that went
    // down while nothing was held, until it lifts.
    const bool primary = touch ? (p.action == A::Down ? !held_ : held_ && primaryIsTouch_ && primaryFinger_ == p.finger)
                               : !(held_ && primaryIsTouch_);
    // If finger 0 holds and finger 1 goes down, finger 1 stops here, and still does after finger 0
    // lifts, until it goes down anew. Mouse events stop here too while a finger holds, so
    // position_ stays with the finger.
    if (!primary) return true;
    switch (p.action) {
        case A::Down:
            if (held_) break;
            held_ = true;
            primaryIsTouch_ = touch;
            primaryFinger_ = p.finger;
            position_ = p.position;
            downThisFrame_ = true;
            // Published before the handlers run, because they read Input: Draggable takes
            // mousePosition in its OnPointerDown.
            Publish();
            Press(p.position);
            break;
        case A::Move:
            position_ = p.position;
            MoveScroll();
            break;
        case A::Up:
        case A::Cancel:
            if (!held_) break;
            held_ = false;
            position_ = p.position;
            upThisFrame_ = true;
            Publish();
            Release(p.position, p.action == A::Cancel);
            break;
    }
    return true;
}

Vec2 InputModule::ToWorld(Vec2 screen) const { return MainView(world_).ScreenToWorld(screen); }

void InputModule::Press(Vec2 screen) {
    Scene* scene = world_.scene();
    if (!scene) return;
    ArrangeLayouts(*scene);
    const Vec2 point = ToWorld(screen);
    const UiHit hit = RaycastUi(*scene, point);
    // Remembered before the returns below, so that a press that lands on a button can still become
    // a scroll.
    pressedScroll_ = ScrollRectAround(hit.element);
    pressWorld_ = point;
    scrolling_ = false;
    // Field, then button, then collider: the first found takes the press. Any other element hit
    // does not keep it from a collider. A press outside a field also ends the focus.
    if (hit.field) {
        Focus(hit.field);
        return;
    }
    Focus(nullptr);
    if (hit.button) {
        pressedButton_ = hit.button;
        return;
    }
    Collider2D* collider = TopmostCollider(*scene, point);
    if (!collider) return;
    // Drags and the release go to this object even when the pointer has left its collider.
    pressedObject_ = &collider->sceneObject();
    SendPointer(collider->sceneObject(), [](Behaviour& b) { b.OnPointerDown(); }, "OnPointerDown");
}

void InputModule::Release(Vec2 screen, bool cancelled) {
    pressedScroll_ = nullptr;
    scrolling_ = false;
    if (Button* b = pressedButton_.Get()) {
        // Forgotten before Click runs, since a click may change or replace the scene.
        pressedButton_ = nullptr;
        Scene* scene = world_.scene();
        // A button that was disabled or hidden since the press is not clicked.
        if (cancelled || !scene || !b->enabled || !b->interactable || !b->sceneObject().activeInHierarchy()) return;
        // A click: released over the button that was pressed.
        if (RaycastUi(*scene, ToWorld(screen)).button == b) b->Click();
        return;
    }
    SceneObject* o = pressedObject_.Get();
    pressedObject_ = nullptr;
    // Hidden objects hear nothing, like the rest of a hidden object's life.
    if (o && o->activeInHierarchy()) SendPointer(*o, [](Behaviour& b) { b.OnPointerUp(); }, "OnPointerUp");
}

void InputModule::MoveScroll() {
    ScrollRect* scroll = pressedScroll_.Get();
    if (!scroll || !held_ || !scroll->enabled || !scroll->sceneObject().activeInHierarchy()) return;
    const Vec2 point = ToWorld(position_);
    if (!scrolling_) {
        // Distance counts in both directions: from a press at (500, 800), a move to (510, 820) is
        // about 22.4 and still a click, while (510, 825) is about 26.9 and scrolls. BeginDrag then
        // gets 800 and DragTo 825, so only the vertical part is passed on.
        if (std::hypot(point.x - pressWorld_.x, point.y - pressWorld_.y) <= kScrollThreshold) return;
        // From here on the press scrolls: the button under it is not clicked at the release.
        scrolling_ = true;
        pressedButton_ = nullptr;
        scroll->BeginDrag(pressWorld_.y);
    }
    scroll->DragTo(point.y);
}

void InputModule::Wheel(const WheelEvent& wheel) {
    Scene* scene = world_.scene();
    if (!scene) return;
    ArrangeLayouts(*scene);
    // The wheel acts on what lies under its own point, whatever is pressed or focused.
    if (ScrollRect* scroll = ScrollRectAround(RaycastUi(*scene, ToWorld(wheel.position)).element)) scroll->Wheel(wheel.notches);
}

void InputModule::Drag() {
    SceneObject* o = pressedObject_.Get();
    if (o && o->activeInHierarchy()) SendPointer(*o, [](Behaviour& b) { b.OnDrag(); }, "OnDrag");
}

void InputModule::SendPointer(SceneObject& object, void (*call)(Behaviour&), const char* what) {
    // Receivers are collected as handles first, because a handler may add or remove components or
    // destroy the object. Each is tested again before its call, as an earlier one may have
    // disabled or destroyed it.
    std::vector<Handle<Behaviour>> receivers;
    for (auto& c : object.components())
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->enabled) receivers.emplace_back(b);
    for (auto& h : receivers)
        if (Behaviour* b = h.Get(); b && b->enabled) world_.Guard({b->TypeName(), ".", what}, [&] { call(*b); });
}

void InputModule::Focus(InputField* field) {
    InputField* old = focused_.Get();
    if (old == field) return;
    if (old) old->focused = false;
    focused_ = field;
    if (field) field->focused = true;
    if (windowed_) {
        if (field)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
}

InputModule& SetUpInput(World& world) {
    Input& input = world.Provide(std::make_unique<Input>());
    // The renderer must be provided before this call; without one, or with a headless one, the
    // module leaves SDL alone and lives on injected events.
    Renderer* renderer = world.Find<Renderer>();
    // Provided after Input, which it refers to, so the world destroys the module first.
    InputModule& module = world.Provide(std::make_unique<InputModule>(world, input, renderer && !renderer->headless() ? renderer : nullptr));
    world.Provide<automation::ScriptInput>(std::make_unique<ScriptPointer>(world, module));
    world.Provide<automation::ScriptLayout>(std::make_unique<ScriptLayoutProbe>(world));
    world.AddHook(Phase::Input, [&module] { module.Step(); });
    return module;
}

}  // namespace engine
