// The store as a world service: the world holds it through a slot of its own, so replacing the
// store (a test moving to a file, the game opening its saved one) closes the previous one at once.
#include <stdexcept>

#include "engine/core/world.h"
#include "engine/store/prefs.h"
#include "engine/store/store_flush.h"

namespace engine {

namespace {
struct PrefsSlot {
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<StoreFlush> flush;
};

// Commits the frame's writes, then lets the platform flush what the commit wrote.
void CommitAndFlush(PrefsSlot& slot) {
    const std::uint64_t before = slot.prefs->WrittenCommits();
    slot.prefs->Commit();
    if (slot.prefs->WrittenCommits() != before) slot.flush->AfterCommit();
}
}  // namespace

Prefs& SetUpPrefs(World& world, std::unique_ptr<Prefs> prefs) {
    if (!prefs) throw std::invalid_argument("SetUpPrefs needs a store, not an empty pointer");
    PrefsSlot* slot = world.Find<PrefsSlot>();
    if (!slot) {
        slot = &world.Provide(std::make_unique<PrefsSlot>());
        slot->flush = MakePlatformStoreFlush();
        world.AddHook(Phase::Commit, [slot] { CommitAndFlush(*slot); });
    }
    slot->prefs = std::move(prefs);
    return *slot->prefs;
}

void SetStoreFlush(World& world, std::unique_ptr<StoreFlush> flush) {
    if (!flush) throw std::invalid_argument("SetStoreFlush needs a flush, not an empty pointer");
    PrefsSlot* slot = world.Find<PrefsSlot>();
    if (!slot) throw std::runtime_error("this world has no persistent store to flush: call SetUpPrefs first");
    slot->flush = std::move(flush);
}

Prefs& Prefs::Of(const World& world) {
    const PrefsSlot* slot = world.Find<PrefsSlot>();
    if (!slot) throw std::runtime_error("this world has no persistent store: call SetUpPrefs when setting the world up");
    return *slot->prefs;
}

}  // namespace engine
