/*
 * Walks the scene's active objects and writes the local positions of the children of each enabled
 * grid or row. Arrange and Extent skip inactive children and clamp `columns` in the same way, so
 * the measured size matches the placement only while both keep the same rules.
 */
#include "engine/widgets/grid_layout.h"

#include "engine/core/scene.h"
#include "engine/widgets/row_layout.h"
#include "engine/core/schema.h"

namespace engine {

void GridLayout::Describe(Schema<GridLayout>& s) {
    s.Field("cellSize", &GridLayout::cellSize)
        .Field("spacing", &GridLayout::spacing)
        .Field("columns", &GridLayout::columns)
        .Field("enabled", &GridLayout::enabled);
}

void GridLayout::Arrange() {
    const int cols = columns < 1 ? 1 : columns;
    int index = 0;
    for (auto& child : sceneObject().children()) {
        if (!child->activeSelf()) continue;
        const int col = index % cols, row = index / cols;
        // With 100 x 100 cells, spacing 10 and 3 columns, index 4 is column 1, row 1: x = 110 + 50
        // = 160 and y = -160, negative because rows go down.
        child->localPosition.x = static_cast<float>(col) * (cellSize.x + spacing.x) + cellSize.x / 2;
        child->localPosition.y = -(static_cast<float>(row) * (cellSize.y + spacing.y) + cellSize.y / 2);
        ++index;
    }
}

Vec2 GridLayout::Extent() const {
    const int cols = columns < 1 ? 1 : columns;
    int shown = 0;
    for (auto& child : sceneObject().children()) shown += child->activeSelf() ? 1 : 0;
    if (shown == 0) return {0, 0};
    // Rows round up: 7 shown in 3 columns give (7 + 2) / 3 = 3.
    const int usedCols = shown < cols ? shown : cols, rows = (shown + cols - 1) / cols;
    return {static_cast<float>(usedCols) * cellSize.x + static_cast<float>(usedCols - 1) * spacing.x,
            static_cast<float>(rows) * cellSize.y + static_cast<float>(rows - 1) * spacing.y};
}

namespace {
void ArrangeTree(SceneObject& o) {
    // An inactive object ends the walk for its whole subtree.
    if (!o.activeSelf()) return;
    for (auto& c : o.components())
        if (auto* g = dynamic_cast<GridLayout*>(c.get()); g && g->enabled)
            g->Arrange();
        else if (auto* r = dynamic_cast<RowLayout*>(c.get()); r && r->enabled)
            r->Arrange();
    for (auto& child : o.children()) ArrangeTree(*child);
}
}  // namespace

void ArrangeLayouts(Scene& scene) {
    for (auto& root : scene.roots()) ArrangeTree(*root);
}

}  // namespace engine
