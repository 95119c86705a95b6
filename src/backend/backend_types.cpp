/*
 * Passes the three backend component classes to the given registry; a new backend component needs
 * its own line here.
 */
#include "src/backend/backend_types.h"

#include "engine/core/type_registry.h"
#include "src/backend/api_manager.h"
#include "src/backend/internet_check.h"
#include "src/backend/like_check.h"

namespace game {

void RegisterBackendTypes(engine::TypeRegistry& types) {
    types.Register<APIManager>();
    types.Register<InternetCheck>();
    types.Register<LikeCheck>();
}

}  // namespace game
