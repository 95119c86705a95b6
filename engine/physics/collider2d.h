#pragma once
// 2D colliders: boxes and circles in world units around their object. They take pointer
// events (press, drag, release go to the behaviours on the collider's object) and, when
// one is a trigger, raise OnTriggerEnter2D once on both objects when they begin to overlap.
#include "engine/core/component.h"
#include "engine/core/type_info.h"

namespace engine {

class Collider2D : public Component {
public:
    bool isTrigger = false;
    Vec2 offset{0, 0};
};

class BoxCollider2D : public Collider2D {
public:
    static constexpr const char* kTypeName = "BoxCollider2D";
    Vec2 size{100, 100};
    static void Describe(Schema<BoxCollider2D>& s);
};

class CircleCollider2D : public Collider2D {
public:
    static constexpr const char* kTypeName = "CircleCollider2D";
    float radius = 50;
    static void Describe(Schema<CircleCollider2D>& s);
};

}  // namespace engine
