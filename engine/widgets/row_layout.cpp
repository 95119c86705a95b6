/*
 * Spaces the shown children evenly along x, centred on the container's origin, leaving y and z
 * alone.
 */
#include "engine/widgets/row_layout.h"

#include "engine/core/scene_object.h"
#include "engine/core/schema.h"

namespace engine {

void RowLayout::Describe(Schema<RowLayout>& s) {
    s.Field("cellWidth", &RowLayout::cellWidth).Field("spacing", &RowLayout::spacing).Field("enabled", &RowLayout::enabled);
}

void RowLayout::Arrange() {
    int shown = 0;
    for (auto& child : sceneObject().children())
        if (child->activeSelf()) ++shown;
    if (shown == 0) return;
    const float step = cellWidth + spacing;
    // Three shown children with a step of 120 start at -0.5 * 120 * 2 = -120, then take 0 and 120.
    float x = -0.5f * step * static_cast<float>(shown - 1);
    for (auto& child : sceneObject().children()) {
        if (!child->activeSelf()) continue;
        child->localPosition.x = x;
        x += step;
    }
}

}  // namespace engine
