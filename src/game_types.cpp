/*
 * Joins the game to the engine in two steps: component types go into the registry, and services go
 * into the world.
 */
#include "src/game_types.h"

#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "src/app/reset_all.h"
#include "src/app/tullo.h"
#include "src/assembly/builder.h"
#include "src/assembly/dragme.h"
#include "src/assembly/tutorial_manager.h"
#include "src/backend/backend_types.h"
#include "src/character/animated_tullo_manager.h"
#include "src/share/renderer_screen_capture.h"
#include "src/share/share_types.h"

namespace game {

void RegisterGameTypes(engine::TypeRegistry& types) {
    types.Register<Tullo>();
    types.Register<ResetAll>();
    types.Register<Dragme>();
    types.Register<Builder>();
    types.Register<TutorialManager>();
    types.Register<AnimatedTulloManager>();
    // The backend and share modules register their own types, so a new component there needs no
    // change here.
    RegisterBackendTypes(types);
    RegisterShareAndUiTypes(types);
}

void SetUpGameServices(engine::World& world) {
    // With no renderer in the world, no ScreenCapture is provided.
    if (auto* renderer = world.Find<engine::Renderer>()) ProvideScreenCapture(world, *renderer);
}

}  // namespace game
