/*
 * Registers this module's two component types, so callers need not include the classes' own
 * headers.
 */
#include "src/share/share_types.h"

#include "engine/core/type_registry.h"
#include "src/share/screenshots.h"
#include "src/ui/scroll_view_script.h"

namespace game {

void RegisterShareAndUiTypes(engine::TypeRegistry& types) {
    types.Register<Test>();
    types.Register<ScrollViewScript>();
}

}  // namespace game
