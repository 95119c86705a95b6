#pragma once
// What automation scripts use to act like a user: the on-screen centre of an object, and
// pointer, text and key events injected into the input module's queue, where they are
// handled exactly like the platform's. A script's pointer is a finger (like the phone the game
// was made for): it presses, drags and releases like the mouse does, and also shows in the
// touch list.
#include "engine/automation/script_input.h"

namespace engine {

class InputModule;
class World;

class ScriptPointer : public automation::ScriptInput {
public:
    ScriptPointer(World& world, InputModule& input) : world_(world), input_(input) {}

    // The centre of the object's Image or Label rectangle (the object's position), else of its
    // first collider, else its position, through the main camera; nullopt when the object is
    // hidden or that point is outside the frame.
    std::optional<Vec2> ScreenPointOf(SceneObject& object) override;
    void PointerDown(Vec2 screen) override;
    void PointerMove(Vec2 screen) override;
    void PointerUp(Vec2 screen) override;
    void TypeText(const std::string& text) override;
    // Backspace, Return (or Enter), Escape, Tab; any case.
    bool Key(const std::string& name) override;

private:
    World& world_;
    InputModule& input_;
};

}  // namespace engine
