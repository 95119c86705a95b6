#include "engine/runtime/engine_types.h"

#include "engine/anim/animation_loader.h"
#include "engine/anim/animator.h"
#include "engine/anim/armature.h"
#include "engine/audio/audio_module.h"
#include "engine/audio/audio_source.h"
#include "engine/core/activity.h"
#include "engine/core/type_registry.h"
#include "engine/core/visibility.h"
#include "engine/core/world.h"
#include "engine/media/picture_decode_job.h"
#include "engine/platform/platform_services.h"
#include "engine/render/art_disk_cache.h"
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
    // Pictures decoded on worker threads (the wall's downloads): scripts wait for them to be handed
    // over, and a script in lockstep for them to be done before each frame.
    PictureDecoding& decoding = world.Provide(std::make_unique<PictureDecoding>());
    if (auto* activity = world.Find<Activity>()) {
        activity->AddSource("pictures being decoded", [&decoding] { return decoding.Pending(); });
        activity->AddBackgroundSource("pictures being decoded", [&decoding] { return decoding.Decoding(); });
    }
    world.Provide(AudioModule::Create(world, setup.headless));
    RegisterAnimationLoader(world.assets());
    SetUpPlatformServices(world, setup.headless);
    // Before anything is rasterised: the rasterisers of this process read and keep art there.
    ArtDiskCache::Use(setup.artCache.empty() ? nullptr : std::make_shared<const ArtDiskCache>(setup.artCache));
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
