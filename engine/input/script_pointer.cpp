/*
 * Turns a script's actions into input events and finds where on screen an object can be pointed
 * at. The pointer, text and key methods only queue events, so their effects show once the input
 * module has taken its next step. A drag must keep to the order down, moves, up, which all act as
 * finger 0.
 */
#include "engine/input/script_pointer.h"

#include <algorithm>
#include <cctype>

#include "engine/core/world.h"
#include "engine/input/input_module.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/collider_shape.h"
#include "engine/render/camera_view.h"
#include "engine/widgets/button.h"
#include "engine/widgets/image.h"
#include "engine/widgets/label.h"

namespace engine {

std::optional<Vec2> ScriptPointer::ScreenPointOf(SceneObject& object) {
    if (!object.activeInHierarchy()) return std::nullopt;
    const Vec3 position = object.WorldPosition();
    Vec2 centre{position.x, position.y};
    // A collider may sit away from its object's position, so its own centre is used when no widget
    // gives the object a rectangle there.
    if (!object.GetComponent<Image>() && !object.GetComponent<Label>() && !object.GetComponent<Button>())
        if (auto* collider = object.GetComponent<Collider2D>())
            if (auto shape = WorldShapeOf(*collider)) centre = shape->center;
    const CameraView view = MainView(world_);
    const Vec2 screen = view.WorldToScreen(centre);
    // The far edges are outside: in a frame 800 wide, x may be 0 but not 800.
    if (screen.x < 0 || screen.y < 0 || screen.x >= static_cast<float>(view.frameWidth) || screen.y >= static_cast<float>(view.frameHeight))
        return std::nullopt;
    return screen;
}

void ScriptPointer::PointerDown(Vec2 screen) { input_.Finger(PointerEvent::Action::Down, 0, screen); }
void ScriptPointer::PointerMove(Vec2 screen) { input_.Finger(PointerEvent::Action::Move, 0, screen); }
void ScriptPointer::PointerUp(Vec2 screen) { input_.Finger(PointerEvent::Action::Up, 0, screen); }
void ScriptPointer::TypeText(const std::string& text) { input_.Inject(TextEvent{text}); }

// Returns false, with nothing queued, for a name it does not know.
bool ScriptPointer::Key(const std::string& name) {
    std::string n(name);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::optional<engine::Key> key;
    if (n == "backspace") key = engine::Key::Backspace;
    if (n == "return" || n == "enter") key = engine::Key::Return;
    if (n == "escape" || n == "esc") key = engine::Key::Escape;
    if (n == "tab") key = engine::Key::Tab;
    if (!key) return false;
    input_.Inject(KeyEvent{*key});
    return true;
}

}  // namespace engine
