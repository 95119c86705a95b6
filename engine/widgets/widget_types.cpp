#include "engine/widgets/widget_types.h"

#include "engine/core/type_registry.h"
#include "engine/widgets/button.h"
#include "engine/widgets/clip_rect.h"
#include "engine/widgets/grid_layout.h"
#include "engine/widgets/image.h"
#include "engine/widgets/input_field.h"
#include "engine/widgets/label.h"
#include "engine/widgets/row_layout.h"

namespace engine {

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
