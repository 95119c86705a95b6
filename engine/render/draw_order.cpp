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
void VisitLevel(const std::vector<std::unique_ptr<SceneObject>>& level, const std::function<void(SceneObject&)>& visit);

void VisitObject(SceneObject& o, const std::function<void(SceneObject&)>& visit) {
    if (!o.activeSelf()) return;
    visit(o);
    VisitLevel(o.children(), visit);
}

void VisitLevel(const std::vector<std::unique_ptr<SceneObject>>& level, const std::function<void(SceneObject&)>& visit) {
    bool reordered = false;
    for (auto& o : level)
        if (DrawOrderOf(*o) != 0) {
            reordered = true;
            break;
        }
    if (!reordered) {
        // Index loop and a fresh size check: a visitor may add children.
        for (std::size_t i = 0; i < level.size(); ++i) VisitObject(*level[i], visit);
        return;
    }
    std::vector<std::pair<int, SceneObject*>> sorted;
    sorted.reserve(level.size());
    for (auto& o : level) sorted.emplace_back(DrawOrderOf(*o), o.get());
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [order, o] : sorted) VisitObject(*o, visit);
}
}  // namespace

void VisitInDrawOrder(const Scene& scene, const std::function<void(SceneObject&)>& visit) { VisitLevel(scene.roots(), visit); }

}  // namespace engine
