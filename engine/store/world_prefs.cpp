// The store as a world service: the world holds it through a slot of its own, so replacing the
// store (a test moving to a file, the game opening its saved one) closes the previous one at once.
#include <stdexcept>

#include "engine/core/world.h"
#include "engine/store/prefs.h"

namespace engine {

namespace {
struct PrefsSlot {
    std::unique_ptr<Prefs> prefs;
};
}  // namespace

Prefs& SetUpPrefs(World& world, std::unique_ptr<Prefs> prefs) {
    if (!prefs) throw std::invalid_argument("SetUpPrefs needs a store, not an empty pointer");
    PrefsSlot* slot = world.Find<PrefsSlot>();
    if (!slot) {
        slot = &world.Provide(std::make_unique<PrefsSlot>());
        world.AddHook(Phase::Commit, [slot] { slot->prefs->Commit(); });
    }
    slot->prefs = std::move(prefs);
    return *slot->prefs;
}

Prefs& Prefs::Of(const World& world) {
    const PrefsSlot* slot = world.Find<PrefsSlot>();
    if (!slot) throw std::runtime_error("this world has no persistent store: call SetUpPrefs when setting the world up");
    return *slot->prefs;
}

}  // namespace engine
