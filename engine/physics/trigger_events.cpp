/*
 * Exposes the bindings, the tag filter and the inherited enabled flag to the schema.
 */
#include "engine/physics/trigger_events.h"

#include "engine/core/schema.h"

namespace engine {

void TriggerEvents::Describe(Schema<TriggerEvents>& s) {
    s.Field("onEnter", &TriggerEvents::onEnter).Field("tag", &TriggerEvents::tag).Field("enabled", &TriggerEvents::enabled);
}

}  // namespace engine
