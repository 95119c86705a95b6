#pragma once
namespace engine {
class TypeRegistry;
class World;
}

namespace game {
// Registers every component type of the game, so scenes can name them.
void RegisterGameTypes(engine::TypeRegistry& types);
// Offers the game's own services once the engine's modules are set up.
void SetUpGameServices(engine::World& world);
}  // namespace game
