/*
 * Lists for the schema the fields of each concrete collider, naming the inherited isTrigger,
 * offset and enabled beside the type's own size or radius, since neither Describe calls a
 * base-class version.
 */
#include "engine/physics/collider2d.h"

#include "engine/core/schema.h"

namespace engine {

void CircleCollider2D::Describe(Schema<CircleCollider2D>& s) {
    s.Field("isTrigger", &CircleCollider2D::isTrigger)
        .Field("offset", &CircleCollider2D::offset)
        .Field("radius", &CircleCollider2D::radius)
        .Field("enabled", &CircleCollider2D::enabled);
}

void BoxCollider2D::Describe(Schema<BoxCollider2D>& s) {
    s.Field("isTrigger", &BoxCollider2D::isTrigger).Field("offset", &BoxCollider2D::offset).Field("size", &BoxCollider2D::size)
        .Field("enabled", &BoxCollider2D::enabled);
}

}  // namespace engine
