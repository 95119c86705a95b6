#include "engine/store/store_flush.h"

namespace engine {

namespace {

// SQLite has written and synced what the desktop needs (store_file.cpp sets the journal up).
class NothingToFlush : public StoreFlush {
  public:
    void AfterCommit() override {}
};

}  // namespace

std::unique_ptr<StoreFlush> MakePlatformStoreFlush() {
    return std::make_unique<NothingToFlush>();
}

}  // namespace engine
