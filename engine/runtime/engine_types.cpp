#include "engine/runtime/engine_types.h"

#include "engine/anim/animation_loader.h"
#include "engine/anim/animator.h"
#include "engine/anim/armature.h"
#include "engine/audio/audio_module.h"
#include "engine/audio/audio_source.h"
#include "engine/core/type_registry.h"
#include "engine/core/visibility.h"
#include "engine/core/world.h"
#include "engine/platform/platform_services.h"
#include "engine/runtime/platform_modules.h"
#include "engine/runtime/window_size.h"

namespace engine {

void RegisterEngineTypes(TypeRegistry& types) {
    types.Register<Visibility>();
    types.Register<AudioSource>();
    types.Register<Animator>();
    types.Register<Armature>();
    RegisterPlatformTypes(types);
}

void SetUpEngineModules(World& world, const EngineSetup& setup) {
    world.Provide(AudioModule::Create(world, setup.headless));
    RegisterAnimationLoader(world.assets());
    SetUpPlatformServices(world, setup.headless);

    PlatformSetup platform;
    platform.headless = setup.headless;
    platform.title = setup.title;
    // The command line has checked the form WIDTHxHEIGHT; anything else keeps the default size.
    if (const std::optional<WindowSize> size = ParseWindowSize(setup.window)) {
        platform.width = size->width;
        platform.height = size->height;
    }
    SetUpPlatformModules(world, platform);
}

}  // namespace engine
