#include "engine/render/draw_order.h"

#include <algorithm>
#include <vector>

#include "engine/core/scene.h"
#include "engine/render/sprite_renderer.h"
#include "engine/widgets/image.h"
#include "engine/widgets/label.h"

namespace engine {

int DrawOrderOf(const SceneObject& o) {
    for (auto& c : o.components()) {
        if (auto* s = dynamic_cast<const SpriteRenderer*>(c.get())) return s->order;
        if (auto* i = dynamic_cast<const Image*>(c.get())) return i->order;
        if (auto* l = dynamic_cast<const Label*>(c.get())) return l->order;
    }
    return 0;
}

namespace {
void CollectShown(const std::vector<std::unique_ptr<SceneObject>>& level, std::vector<std::pair<int, SceneObject*>>& out) {
    for (auto& o : level) {
        if (!o->activeSelf()) continue;
        out.emplace_back(DrawOrderOf(*o), o.get());
        CollectShown(o->children(), out);
    }
}
}  // namespace

void VisitInDrawOrder(const Scene& scene, const std::function<void(SceneObject&)>& visit) {
    std::vector<std::pair<int, SceneObject*>> shown;
    CollectShown(scene.roots(), shown);
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, o] : shown) visit(*o);
}

}  // namespace engine
