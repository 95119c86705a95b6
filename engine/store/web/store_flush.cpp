// The browser's flush: the saved game's file lives in the page's memory, mounted over IndexedDB;
// a commit is kept across a reload or a closed tab once the file system is synced back. The
// page runs the syncs (Module.tulloSyncFiles, web/page/tullo-page.js): one at a time, since
// IndexedDB fails two at once, with one more after it for a commit that lands during a sync.
#include <emscripten.h>

#include "engine/store/store_flush.h"

// clang-format off
EM_JS(void, tullo_store_sync, (), {
    if (Module.tulloSyncFiles) Module.tulloSyncFiles();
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
