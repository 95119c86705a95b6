#pragma once
namespace engine {
class TypeRegistry;
}

namespace game {
// Registers every component type of the game, so scenes can name them.
void RegisterGameTypes(engine::TypeRegistry& types);
}  // namespace game
