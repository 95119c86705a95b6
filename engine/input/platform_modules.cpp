/*
 * Registers the platform's component types and wires physics, rendering and input into a world.
 * The world holds the services, and the input hook calls the module's Step each input phase.
 */
#include "engine/input/platform_modules.h"

#include "engine/core/world.h"
#include "engine/input/draggable.h"
#include "engine/input/input_module.h"
#include "engine/input/script_layout_probe.h"
#include "engine/input/script_pointer.h"
#include "engine/physics/physics2d.h"
#include "engine/render/renderer.h"
#include "engine/widgets/widget_types.h"

namespace engine {

void RegisterPlatformTypes(TypeRegistry& types) {
    RegisterRenderTypes(types);
    RegisterWidgetTypes(types);
    RegisterPhysicsTypes(types);
    types.Register<Draggable>();
}

InputModule& SetUpInput(World& world) {
    Input& input = world.Provide(std::make_unique<Input>());
    Renderer* renderer = world.Find<Renderer>();
    // Without a renderer, or with a headless one, the module gets null and lives on injected
    // events alone.
    InputModule& module = world.Provide(std::make_unique<InputModule>(world, input, renderer && !renderer->headless() ? renderer : nullptr));
    world.Provide<automation::ScriptInput>(std::make_unique<ScriptPointer>(world, module));
    world.Provide<automation::ScriptLayout>(std::make_unique<ScriptLayoutProbe>(world));
    world.AddHook(Phase::Input, [&module] { module.Step(); });
    return module;
}

// The renderer must come before the input, because SetUpInput looks it up once and would otherwise
// never read the window's events.
void SetUpPlatformModules(World& world, const PlatformSetup& setup) {
    SetUpPhysics(world);
    SetUpRenderer(world, RenderSetup{setup.headless, setup.width, setup.height, setup.title});
    SetUpInput(world);
}

}  // namespace engine
