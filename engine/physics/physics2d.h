#pragma once
// The 2D physics module: in the physics phase of each frame it finds the colliders that began
// to overlap since the last frame, where at least one of the two is a trigger, and raises
// OnTriggerEnter2D once on the behaviours of both objects, each with the other's collider. A
// pair raises again only after it has separated and overlaps anew. Colliders on hidden objects
// and disabled colliders take no part (and a pair one of them was in counts as separated).
// Also answers which colliders are at a world point, for pointer input.
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/collider_shape.h"

namespace engine {

class World;
class TypeRegistry;

class Physics2D {
public:
    explicit Physics2D(World& world) : world_(world) {}
    Physics2D(const Physics2D&) = delete;
    Physics2D& operator=(const Physics2D&) = delete;

    // One physics step (the module's hook calls it once a frame).
    void Step();

    // The colliders taking part whose shape holds the point, in tree order.
    std::vector<Collider2D*> OverlapPointAll(Vec2 worldPoint) const;
    // The last of them in tree order (drawn on top of the others), or nullptr.
    Collider2D* OverlapPoint(Vec2 worldPoint) const;

    // Pairs overlapping as of the last step.
    std::size_t touchingPairs() const { return touching_.size(); }

private:
    struct Pair {
        Handle<Collider2D> a, b;
    };
    using Key = std::pair<const Collider2D*, const Collider2D*>;

    std::vector<Collider2D*> TakingPart() const;
    void GatherTakingPart(std::vector<Collider2D*>& out) const;
    bool WasTouching(const Key& key) const;
    void Deliver(SceneObject& to, Collider2D& other);

    World& world_;
    // Pairs overlapping as of the last step, sorted by key.
    std::vector<std::pair<Key, Pair>> touching_;
    // Step's scratch, kept for its capacity.
    std::vector<Collider2D*> colliders_;
    std::vector<std::optional<WorldShape>> shapes_;
    std::vector<std::size_t> byMinX_;
    std::vector<std::pair<std::size_t, std::size_t>> overlapping_;
    std::vector<std::pair<Key, Pair>> touchingNext_;
    std::vector<Pair> began_;
};

// BoxCollider2D, CircleCollider2D and TriggerEvents.
void RegisterPhysicsTypes(TypeRegistry& types);
// Adds the module to the world: hooked into the physics phase, offered as a service.
Physics2D& SetUpPhysics(World& world);

}  // namespace engine
