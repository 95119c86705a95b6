#pragma once
// The platform layer in one call: rendering, widgets, 2D physics and input, set up in the
// order they depend on each other. This is what the game's executable uses (through
// SetUpEngineModules), and what tests use on a TestWorld to run the real paths headless:
//
//   engine::test::TestWorld w(Register);             // Register calls RegisterPlatformTypes
//   engine::SetUpPlatformModules(w.world(), {.headless = true, .width = 270, .height = 480});
#include <string>

namespace engine {

class TypeRegistry;
class World;

struct PlatformSetup {
    bool headless = true;
    int width = 540, height = 960;  // the window, or headless the frame, in pixels
    std::string title;  // the window's, given by the game
};

// SpriteRenderer, Camera, Image, Label, Button, InputField, GridLayout, BoxCollider2D,
// CircleCollider2D, TriggerEvents, Draggable, ScrollRect, ClipRect.
void RegisterPlatformTypes(TypeRegistry& types);

// Physics2D, Renderer (with Screen, SpriteFactory, ScriptScreenshots and the Sprite asset
// loader), then the input module (Input, InputModule, ScriptInput). Throws std::runtime_error
// when the window or the offscreen frame cannot be made.
void SetUpPlatformModules(World& world, const PlatformSetup& setup);

}  // namespace engine
