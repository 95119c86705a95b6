// The browser's flush: the saved game's file lives in the page's memory, mounted over IndexedDB;
// a commit is kept across a reload or a closed tab once the file system is synced back. One
// sync runs at a time (IndexedDB fails two at once); a commit during a sync asks for one more
// after it, and the page's last sync at exit waits for them (sync.then).
#include <emscripten.h>

#include "engine/store/store_flush.h"

// clang-format off
EM_JS(void, tullo_store_sync, (), {
    const sync = Module.tulloStoreSync || (Module.tulloStoreSync = { running: false, again: false });
    const run = () => {
        sync.running = true;
        FS.syncfs(false, (error) => {
            sync.running = false;
            if (error) console.error("store: the game could not be saved to the browser's storage (IndexedDB: " + error +
                                     "); allow this site to store data, then keep playing");
            if (sync.again) { sync.again = false; run(); }
            else if (sync.then) { const then = sync.then; sync.then = null; then(); }
        });
    };
    if (sync.running) sync.again = true; else run();
});
// clang-format on

namespace engine {

namespace {

class IndexedDbFlush : public StoreFlush {
  public:
    void AfterCommit() override { tullo_store_sync(); }
};

}  // namespace

std::unique_ptr<StoreFlush> MakePlatformStoreFlush() {
    return std::make_unique<IndexedDbFlush>();
}

}  // namespace engine
