/*
 * Deletes all stored preferences on each update and describes no fields.
 */
#include "src/app/reset_all.h"

#include "engine/store/prefs.h"
#include "engine/core/schema.h"

namespace game {

void ResetAll::Describe(engine::Schema<ResetAll>&) {}

void ResetAll::Update() { prefs().DeleteAll(); }

}  // namespace game
