#include "engine/runtime/engine_types.h"

#include "engine/core/type_registry.h"
#include "engine/core/world.h"

namespace engine {

void RegisterEngineTypes(TypeRegistry& types) { (void)types; }

void SetUpEngineModules(World& world, const EngineSetup& setup) {
    (void)setup;
    if (!setup.headless) world.log().Info("this build draws no window yet; running without one");
}

}  // namespace engine
