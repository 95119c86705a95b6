#pragma once
// Lays out a container's shown children side by side in one row centred on the container's
// origin, in child order, `cellWidth` apart from centre to centre plus `spacing` between cells.
// Hidden children take no place, so a row with an item missing closes up and stays centred. The
// layout owns its children's x (y and z are kept) and places them whenever GridLayouts are
// placed (ArrangeLayouts: before every frame is drawn and before pointer input is tested).
#include "engine/core/component.h"
#include "engine/core/type_info.h"

namespace engine {

class RowLayout : public Component {
public:
    static constexpr const char* kTypeName = "RowLayout";
    float cellWidth = 100;
    float spacing = 0;
    static void Describe(Schema<RowLayout>& s);
    // Places the shown children now.
    void Arrange();
};

}  // namespace engine
