#pragma once
// Lays out a container's shown children in a grid, in child order: `columns` cells a row,
// rows going down, the first cell's top-left corner at the container's origin. Cell size and
// spacing are in the container's own units; each child is centred in its cell. Hidden children
// take no cell. The layout owns its children's positions (x and y; z is kept): it places them
// again before every frame is drawn and before pointer input is tested, so children added while
// running (a wall of downloaded tiles) fall into place in the frame they arrive.
#include "engine/core/component.h"
#include "engine/core/type_info.h"

namespace engine {

class Scene;

class GridLayout : public Component {
public:
    static constexpr const char* kTypeName = "GridLayout";
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    int columns = 1;  // below 1 counts as 1
    static void Describe(Schema<GridLayout>& s);
    // Places the shown children now.
    void Arrange();
    // The size of the cells the shown children take, spacing between them included, in the
    // container's units (0 x 0 without shown children).
    Vec2 Extent() const;
};

// Arranges every enabled GridLayout and RowLayout on a shown object of the scene, outer
// containers first.
void ArrangeLayouts(Scene& scene);

}  // namespace engine
