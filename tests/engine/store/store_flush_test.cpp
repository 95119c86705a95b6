// The platform's flush after the end-of-frame commit: once for a frame whose commit wrote, never
// for a frame that wrote nothing, and not before the commit has written.
#include "engine/store/store_flush.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/store/prefs.h"
#include "tests/harness/test_world.h"

namespace engine::test {
namespace {

// Counts the flushes and notes what the store had written by then.
struct CountingFlush : StoreFlush {
    explicit CountingFlush(const Prefs& prefs) : prefs(prefs) {}
    void AfterCommit() override {
        ++calls;
        pendingAtFlush.push_back(prefs.HasPendingChanges());
    }
    const Prefs& prefs;
    int calls = 0;
    std::vector<bool> pendingAtFlush;
};

class StoreFlushTest : public ::testing::Test {
  protected:
    StoreFlushTest() {
        auto owned = std::make_unique<CountingFlush>(prefs());
        flush = owned.get();
        SetStoreFlush(w.world(), std::move(owned));
    }
    Prefs& prefs() { return Prefs::Of(w.world()); }

    TestWorld w{[](TypeRegistry&) {}};
    CountingFlush* flush = nullptr;
};

TEST_F(StoreFlushTest, OnceAfterEachFrameWhoseCommitWrote) {
    w.Frames(3);
    EXPECT_EQ(flush->calls, 0) << "frames that write nothing leave the file system alone";

    prefs().SetInt("COINS", 300);
    prefs().SetString("userID", "u-1");
    w.Frames(1);
    EXPECT_EQ(flush->calls, 1) << "one flush for all of a frame's writes";

    prefs().SetInt("COINS", 300);  // what the key already holds: nothing to write
    w.Frames(1);
    EXPECT_EQ(flush->calls, 1);

    // A waiter that writes in answer to the commit adds a transaction to the same frame: still
    // one flush, after both.
    prefs().SetInt("COINS", 250);
    prefs().AfterNextCommit([this](bool) { prefs().SetInt("REPORTED", 1); });
    w.Frames(1);
    EXPECT_EQ(flush->calls, 2);
    EXPECT_EQ(flush->pendingAtFlush, (std::vector<bool>{false, false})) << "flushed before the commit had written";
}

TEST_F(StoreFlushTest, NeedsAStoreAndAFlush) {
    EXPECT_THROW(SetStoreFlush(w.world(), nullptr), std::invalid_argument);
    TypeRegistry types;
    World bare(types, {});
    EXPECT_THROW(SetStoreFlush(bare, std::make_unique<CountingFlush>(prefs())), std::runtime_error);
}

}  // namespace
}  // namespace engine::test
