/*
 * Finds the world through the owner and its scene, so world() needs a component already attached
 * to an object.
 */
#include "engine/core/component.h"

#include "engine/core/json.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"

namespace engine {

World& Component::world() const { return owner_->scene().world(); }
const std::string& Component::TypeName() const { return type_->name; }
Json Component::RuntimeState() const { return nullptr; }

}  // namespace engine
