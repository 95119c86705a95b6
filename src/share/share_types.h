#pragma once
namespace engine {
class TypeRegistry;
}

namespace game {
// Registers the screenshot component (Test) and the paged scroll view (ScrollViewScript).
void RegisterShareAndUiTypes(engine::TypeRegistry& types);
}  // namespace game
