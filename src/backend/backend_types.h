#pragma once
namespace engine {
class TypeRegistry;
}

namespace game {
// Registers the backend client's component types: APIManager, InternetCheck, LikeCheck.
void RegisterBackendTypes(engine::TypeRegistry& types);
}  // namespace game
