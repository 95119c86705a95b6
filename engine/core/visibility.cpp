/*
 * Registers the three visibility methods under their own names, so bindings can find them.
 */
#include "engine/core/visibility.h"

#include "engine/core/schema.h"

namespace engine {

void Visibility::Describe(Schema<Visibility>& s) {
    s.Method("Show", &Visibility::Show).Method("Hide", &Visibility::Hide).Method("Toggle", &Visibility::Toggle);
}

}  // namespace engine
