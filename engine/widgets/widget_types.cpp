/*
 * Ties the names used in scene JSON to the members of labels, images and buttons, and puts the
 * widget types into a registry. Each Describe fills the schema of its own type, pairing a string
 * with a member pointer. The strings are what scenes are written with, so changing one breaks the
 * scenes that use it even though the code still compiles.
 */
#include "engine/widgets/widget_types.h"

#include "engine/core/type_registry.h"
#include "engine/widgets/button.h"
#include "engine/widgets/clip_rect.h"
#include "engine/widgets/grid_layout.h"
#include "engine/widgets/image.h"
#include "engine/widgets/input_field.h"
#include "engine/widgets/label.h"
#include "engine/widgets/row_layout.h"
#include "engine/core/schema.h"

namespace engine {

void Label::Describe(Schema<Label>& s) {
    s.Field("text", &Label::text)
        .Field("fontSize", &Label::fontSize)
        .Field("color", &Label::color)
        .Field("size", &Label::size)
        .Field("align", &Label::align)
        .Field("bold", &Label::bold)
        .Field("richText", &Label::richText)
        .Field("singleLine", &Label::singleLine)
        .Field("order", &Label::order)
        .Field("enabled", &Label::enabled);
    s.Method("SetText", &Label::SetText);
}

void Image::Describe(Schema<Image>& s) {
    s.Field("sprite", &Image::sprite)
        .Field("color", &Image::color)
        .Field("size", &Image::size)
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("raycastTarget", &Image::raycastTarget)
        .Field("order", &Image::order)
        .Field("enabled", &Image::enabled);
}

void Button::Describe(Schema<Button>& s) {
    s.Field("interactable", &Button::interactable).Field("onClick", &Button::onClick).Field("size", &Button::size);
    s.Method("Click", &Button::Click);
}

// Call this before loading a scene that uses these widgets, as the scene fixtures do before they
// make their World. A new widget type needs its own line here.
void RegisterWidgetTypes(TypeRegistry& types) {
    types.Register<Image>();
    types.Register<Label>();
    types.Register<Button>();
    types.Register<InputField>();
    types.Register<GridLayout>();
    types.Register<RowLayout>();
    types.Register<ClipRect>();
}

}  // namespace engine
