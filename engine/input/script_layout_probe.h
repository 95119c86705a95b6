#pragma once
// Where the elements that take pointer input are on screen, for the script expectation
// `expect inside`: the same press areas the input module hit-tests, through the main camera.
#include "engine/automation/script_layout.h"

namespace engine {

class World;

class ScriptLayoutProbe : public automation::ScriptLayout {
public:
    explicit ScriptLayoutProbe(World& world) : world_(world) {}

    // A button or input field takes presses on its own raycast rectangle and on those of the
    // objects under it that belong to no other control (an icon inside a button presses the
    // button); a control with no such rectangle cannot be pressed and is left out.
    std::vector<automation::InteractiveElement> InteractiveElements(SceneObject& root) override;
    std::optional<automation::ScreenRect> ScreenRectOf(SceneObject& object, float inset) override;
    automation::ScreenRect Screen() override;

private:
    World& world_;
};

}  // namespace engine
