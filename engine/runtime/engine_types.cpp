#include "engine/runtime/engine_types.h"

#include "engine/core/activity.h"
#include "engine/core/type_registry.h"
#include "engine/core/visibility.h"
#include "engine/core/world.h"
#include "engine/media/picture_decode_job.h"
// --- sound, animation, platform services (audio/anim/platform) ---
#include "engine/anim/animation_loader.h"
#include "engine/anim/animator.h"
#include "engine/anim/armature.h"
#include "engine/audio/audio_module.h"
#include "engine/audio/audio_source.h"
#include "engine/platform/platform_services.h"
// --- end sound, animation, platform services ---
// --- rendering, widgets, input, 2D physics (render/widgets/input/physics) ---
#include <cstdio>

#include "engine/render/art_disk_cache.h"
#include "engine/runtime/platform_modules.h"
#include "engine/runtime/window_size.h"
// --- end rendering, widgets, input, 2D physics ---

namespace engine {

void RegisterEngineTypes(TypeRegistry& types) {
    types.Register<Visibility>();
    (void)types;
    // --- sound, animation (audio/anim) ---
    types.Register<AudioSource>();
    types.Register<Animator>();
    types.Register<Armature>();
    // --- end sound, animation ---
    // --- rendering, widgets, input, 2D physics ---
    RegisterPlatformTypes(types);
    // --- end rendering, widgets, input, 2D physics ---
}

void SetUpEngineModules(World& world, const EngineSetup& setup) {
    // Pictures decoded on worker threads (the wall's downloads): scripts wait for them to be handed
    // over, and a script in lockstep for them to be done before each frame.
    PictureDecoding& decoding = world.Provide(std::make_unique<PictureDecoding>());
    if (auto* activity = world.Find<Activity>()) {
        activity->AddSource("pictures being decoded", [&decoding] { return decoding.Pending(); });
        activity->AddBackgroundSource("pictures being decoded", [&decoding] { return decoding.Decoding(); });
    }
    // --- sound, animation, platform services (audio/anim/platform) ---
    world.Provide(AudioModule::Create(world, setup.headless));
    RegisterAnimationLoader(world.assets());
    SetUpPlatformServices(world, setup.headless);
    // --- end sound, animation, platform services ---
    // --- rendering, widgets, input, 2D physics ---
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
    // --- end rendering, widgets, input, 2D physics ---
}

}  // namespace engine
