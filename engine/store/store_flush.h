#pragma once
// What the platform does once a frame's commit has written to the store's file. On the desktop
// SQLite's own writes are the whole story (WAL, synchronous=NORMAL: a commit survives the game
// ending however it ends), so nothing is left to do. In the browser the file lives in memory
// over IndexedDB, and a commit is kept across a reload only once the file system is synced to
// IndexedDB: the web form starts that sync here.
#include <memory>

namespace engine {

class World;

class StoreFlush {
  public:
    virtual ~StoreFlush() = default;
    // Called on the main thread right after a commit that wrote at least one transaction, once
    // per frame at most. Must not block for long: it runs inside the frame.
    virtual void AfterCommit() = 0;
};

// The platform's form.
std::unique_ptr<StoreFlush> MakePlatformStoreFlush();

// Replaces the world's flush (tests, or a platform that needs one built with more than the
// factory knows). The world must have a store (SetUpPrefs); throws std::runtime_error otherwise.
void SetStoreFlush(World& world, std::unique_ptr<StoreFlush> flush);

}  // namespace engine
