#include "engine/render/draw_order.h"

#include <algorithm>
#include <cstdint>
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
struct Shown {
    int order;
    std::uint32_t treeIndex;  // ties keep tree order
    SceneObject* object;
};

void CollectShown(const std::vector<std::unique_ptr<SceneObject>>& level, std::vector<Shown>& out) {
    for (auto& o : level) {
        if (!o->activeSelf()) continue;
        out.push_back({DrawOrderOf(*o), static_cast<std::uint32_t>(out.size()), o.get()});
        CollectShown(o->children(), out);
    }
}

// The sort's list, kept from call to call so that drawing and hit-testing a settled scene
// allocate nothing; one per thread. A visit that sorts again from inside another (a handler
// that hit-tests while drawn) gets a list of its own.
thread_local std::vector<Shown> scratch;
thread_local bool scratchInUse = false;
}  // namespace

void VisitInDrawOrder(const Scene& scene, const std::function<void(SceneObject&)>& visit) {
    std::vector<Shown> own;
    const bool reuse = !scratchInUse;
    std::vector<Shown>& shown = reuse ? scratch : own;
    struct Release {
        bool held;
        ~Release() {
            if (held) scratchInUse = false;
        }
    } release{reuse};
    scratchInUse = true;
    shown.clear();
    CollectShown(scene.roots(), shown);
    // std::sort with the tree index as the tie-break: stable_sort would allocate a buffer each time.
    std::sort(shown.begin(), shown.end(),
              [](const Shown& a, const Shown& b) { return a.order != b.order ? a.order < b.order : a.treeIndex < b.treeIndex; });
    for (const Shown& s : shown) visit(*s.object);
}

}  // namespace engine
