#include "src/app/reset_all.h"

#include "engine/store/prefs.h"

namespace game {

void ResetAll::Update() { prefs().DeleteAll(); }

}  // namespace game
