#pragma once
// The widget component types, for the scene's type registry.
namespace engine {
class TypeRegistry;
// Image, Label, Button, InputField, GridLayout, ClipRect.
void RegisterWidgetTypes(TypeRegistry& types);
}  // namespace engine
