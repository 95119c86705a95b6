/*
 * Registers the component types for rendering, widgets, physics and input, and in a separate call
 * installs the modules.
 */
#include "engine/runtime/platform_modules.h"

#include "engine/core/world.h"
#include "engine/input/draggable.h"
#include "engine/input/input_module.h"
#include "engine/input/scroll_rect.h"
#include "engine/physics/physics2d.h"
#include "engine/render/renderer.h"
#include "engine/widgets/widget_types.h"

namespace engine {

void RegisterPlatformTypes(TypeRegistry& types) {
    RegisterRenderTypes(types);
    RegisterWidgetTypes(types);
    RegisterPhysicsTypes(types);
    types.Register<Draggable>();
    types.Register<ScrollRect>();
}

void SetUpPlatformModules(World& world, const PlatformSetup& setup) {
    SetUpPhysics(world);
    // RenderSetup is filled by position, so these values must keep the order of its fields.
    SetUpRenderer(world, RenderSetup{setup.headless, setup.width, setup.height, setup.title});
    SetUpInput(world);
}

}  // namespace engine
