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
    GatherTakingPart(out);
    return out;
}

void Physics2D::GatherTakingPart(std::vector<Collider2D*>& out) const {
    out.clear();
    if (Scene* scene = world_.scene())
        for (auto& root : scene->roots()) Gather(*root, out);
}

bool Physics2D::WasTouching(const Key& key) const {
    auto it = std::lower_bound(touching_.begin(), touching_.end(), key, [](const auto& entry, const Key& k) { return entry.first < k; });
    return it != touching_.end() && it->first == key;
}

void Physics2D::Step() {
    // Every list below is a member kept from step to step, so that a step allocates only
    // while the scene grows.
    GatherTakingPart(colliders_);
    shapes_.clear();
    for (Collider2D* c : colliders_) shapes_.push_back(WorldShapeOf(*c));

    // Sweep along x: only shapes whose x ranges meet can overlap.
    byMinX_.clear();
    for (std::size_t i = 0; i < colliders_.size(); ++i)
        if (shapes_[i]) byMinX_.push_back(i);
    std::sort(byMinX_.begin(), byMinX_.end(), [&](std::size_t i, std::size_t j) { return shapes_[i]->MinX() < shapes_[j]->MinX(); });
    overlapping_.clear();  // tree-order indices, first < second
    for (std::size_t n = 0; n < byMinX_.size(); ++n) {
        const std::size_t i = byMinX_[n];
        for (std::size_t m = n + 1; m < byMinX_.size() && shapes_[byMinX_[m]]->MinX() < shapes_[i]->MaxX(); ++m) {
            const std::size_t j = byMinX_[m];
            Collider2D &a = *colliders_[i], &b = *colliders_[j];
            if (!a.isTrigger && !b.isTrigger) continue;
            if (&a.sceneObject() == &b.sceneObject()) continue;
            if (Overlaps(*shapes_[i], *shapes_[j])) overlapping_.emplace_back(std::min(i, j), std::max(i, j));
        }
    }
    std::sort(overlapping_.begin(), overlapping_.end());

    // A pair whose collider was destroyed is gone; its address may belong to a new one now.
    std::erase_if(touching_, [](const auto& entry) { return !entry.second.a || !entry.second.b; });
    touchingNext_.clear();
    began_.clear();
    for (auto [i, j] : overlapping_) {
        const Key key{colliders_[i], colliders_[j]};
        Pair pair{Handle<Collider2D>(colliders_[i]), Handle<Collider2D>(colliders_[j])};
        if (!WasTouching(key)) began_.push_back(pair);
        touchingNext_.emplace_back(key, std::move(pair));
    }
    std::sort(touchingNext_.begin(), touchingNext_.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    touching_.swap(touchingNext_);

    // Handlers may hide, move or destroy anything; each event checks that both are still there.
    for (const Pair& p : began_) {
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
        world_.Guard({b->TypeName(), ".OnTriggerEnter2D"}, [&] { b->OnTriggerEnter2D(*o); });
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
