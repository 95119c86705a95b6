/*
 * Registers the component's five fields by name with the schema, each name bound to the member of
 * the same name.
 */
#include "engine/render/sprite_renderer.h"

#include "engine/core/schema.h"

namespace engine {

void SpriteRenderer::Describe(Schema<SpriteRenderer>& s) {
    s.Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("size", &SpriteRenderer::size)
        .Field("order", &SpriteRenderer::order)
        .Field("enabled", &SpriteRenderer::enabled);
}

}  // namespace engine
