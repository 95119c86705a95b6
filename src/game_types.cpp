#include "src/game_types.h"

#include "engine/core/type_registry.h"
#include "src/app/reset_all.h"

namespace game {

void RegisterGameTypes(engine::TypeRegistry& types) { types.Register<ResetAll>(); }

}  // namespace game
