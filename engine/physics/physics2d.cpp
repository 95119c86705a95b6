#include "engine/physics/physics2d.h"

#include <algorithm>
#include <numeric>

#include "engine/core/world.h"
#include "engine/physics/collider_shape.h"
#include "engine/physics/trigger_events.h"

namespace engine {

namespace {
void Gather(SceneObject& o, std::vector<Collider2D*>& out) {
    if (!o.activeSelf()) return;
    for (auto& c : o.components())
        if (auto* col = dynamic_cast<Collider2D*>(c.get()); col && col->enabled) out.push_back(col);
    for (auto& child : o.children()) Gather(*child, out);
}
}  // namespace

std::vector<Collider2D*> Physics2D::TakingPart() const {
    std::vector<Collider2D*> out;
    if (Scene* scene = world_.scene())
        for (auto& root : scene->roots()) Gather(*root, out);
    return out;
}

void Physics2D::Step() {
    const std::vector<Collider2D*> colliders = TakingPart();
    std::vector<std::optional<WorldShape>> shapes;
    shapes.reserve(colliders.size());
    for (Collider2D* c : colliders) shapes.push_back(WorldShapeOf(*c));

    // Sweep along x: only shapes whose x ranges meet can overlap.
    std::vector<std::size_t> byMinX(colliders.size());
    std::iota(byMinX.begin(), byMinX.end(), 0);
    std::erase_if(byMinX, [&](std::size_t i) { return !shapes[i]; });
    std::sort(byMinX.begin(), byMinX.end(), [&](std::size_t i, std::size_t j) { return shapes[i]->MinX() < shapes[j]->MinX(); });
    std::vector<std::pair<std::size_t, std::size_t>> overlapping;  // tree-order indices, first < second
    for (std::size_t n = 0; n < byMinX.size(); ++n) {
        const std::size_t i = byMinX[n];
        for (std::size_t m = n + 1; m < byMinX.size() && shapes[byMinX[m]]->MinX() < shapes[i]->MaxX(); ++m) {
            const std::size_t j = byMinX[m];
            Collider2D &a = *colliders[i], &b = *colliders[j];
            if (!a.isTrigger && !b.isTrigger) continue;
            if (&a.sceneObject() == &b.sceneObject()) continue;
            if (Overlaps(*shapes[i], *shapes[j])) overlapping.emplace_back(std::min(i, j), std::max(i, j));
        }
    }
    std::sort(overlapping.begin(), overlapping.end());

    // A pair whose collider was destroyed is gone; its address may belong to a new one now.
    std::erase_if(touching_, [](const auto& entry) { return !entry.second.a || !entry.second.b; });
    std::map<Key, Pair> now;
    std::vector<Pair> began;
    for (auto [i, j] : overlapping) {
        const Key key{colliders[i], colliders[j]};
        Pair pair{Handle<Collider2D>(colliders[i]), Handle<Collider2D>(colliders[j])};
        if (!touching_.contains(key)) began.push_back(pair);
        now.emplace(key, std::move(pair));
    }
    touching_ = std::move(now);

    // Handlers may hide, move or destroy anything; each event checks that both are still there.
    for (const Pair& p : began) {
        if (!p.a || !p.b) continue;
        Deliver(p.a->sceneObject(), *p.b);
        if (!p.a || !p.b) continue;
        Deliver(p.b->sceneObject(), *p.a);
    }
}

void Physics2D::Deliver(SceneObject& to, Collider2D& other) {
    // Like the pointer events' receivers, but disabled behaviours hear triggers too, so that a
    // trigger can switch a behaviour on.
    std::vector<Handle<Behaviour>> receivers;
    for (auto& c : to.components())
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) receivers.emplace_back(b);
    Handle<Collider2D> otherHandle(&other);
    for (auto& h : receivers) {
        Behaviour* b = h.Get();
        Collider2D* o = otherHandle.Get();
        if (!b || !o) continue;
        world_.Guard(b->TypeName() + ".OnTriggerEnter2D", [&] { b->OnTriggerEnter2D(*o); });
    }
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(Vec2 p) const {
    std::vector<Collider2D*> hits;
    for (Collider2D* c : TakingPart())
        if (auto s = WorldShapeOf(*c); s && Contains(*s, p)) hits.push_back(c);
    return hits;
}

Collider2D* Physics2D::OverlapPoint(Vec2 p) const {
    auto hits = OverlapPointAll(p);
    return hits.empty() ? nullptr : hits.back();
}

void RegisterPhysicsTypes(TypeRegistry& types) {
    types.Register<BoxCollider2D>();
    types.Register<CircleCollider2D>();
    types.Register<TriggerEvents>();
}

Physics2D& SetUpPhysics(World& world) {
    Physics2D& physics = world.Provide(std::make_unique<Physics2D>(world));
    world.AddHook(Phase::Physics, [&physics] { physics.Step(); });
    return physics;
}

}  // namespace engine
