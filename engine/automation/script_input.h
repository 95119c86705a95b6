#pragma once
// What scripts need from the input and render modules to act like a user. The modules
// provide these as world services; without them the commands that need them fail.
#include <optional>
#include <string>

#include "engine/core/math.h"

namespace engine {
class SceneObject;
}

namespace engine::automation {

class ScriptInput {
public:
    virtual ~ScriptInput() = default;
    // Where the object's centre is on screen, in window pixels; nullopt when it is not on screen.
    virtual std::optional<Vec2> ScreenPointOf(SceneObject& object) = 0;
    // Pointer actions, delivered through the same path as real platform events.
    virtual void PointerDown(Vec2 screen) = 0;
    virtual void PointerMove(Vec2 screen) = 0;
    virtual void PointerUp(Vec2 screen) = 0;
    virtual void TypeText(const std::string& text) = 0;
    // A named key ("Backspace", "Return", "Escape"); false when the name is unknown.
    virtual bool Key(const std::string& name) = 0;
};

class ScriptScreenshots {
public:
    virtual ~ScriptScreenshots() = default;
    // Writes the last rendered frame as a PNG; on failure returns false and says why.
    virtual bool SaveFrame(const std::string& path, std::string& error) = 0;
};

}  // namespace engine::automation
