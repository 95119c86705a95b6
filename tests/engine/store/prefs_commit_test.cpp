// Saving: what is pending when, what a commit saves and what it leaves out, and a commit that fails
// because another program holds the file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "engine/store/prefs.h"
#include "tests/engine/store/store_test_support.h"

namespace engine::test {
namespace {

class PrefsCommit : public ::testing::Test {
  protected:
    std::unique_ptr<Prefs> OpenStore() { return Prefs::Open(file, log.Sink()); }

    TempFolder folder;
    fs::path file = folder.Path() / "prefs.sqlite3";
    LogLines log;
};

TEST_F(PrefsCommit, OnlyRealChangesArePending) {
    auto store = OpenStore();
    EXPECT_FALSE(store->HasPendingChanges());
    store->SetInt("COINS", 300);
    store->SetString("userID", "u-1");
    EXPECT_TRUE(store->HasPendingChanges());
    ASSERT_TRUE(store->Commit());
    EXPECT_FALSE(store->HasPendingChanges());

    // Writing what a key already reads as changes nothing.
    store->SetInt("COINS", 300);
    store->SetString("userID", "u-1");
    EXPECT_FALSE(store->HasPendingChanges());
    // ... but the same text as a number, or the same number as text, is a change.
    store->SetString("COINS", "300");
    EXPECT_TRUE(store->HasPendingChanges());
    ASSERT_TRUE(store->Commit());

    store->DeleteAll();
    EXPECT_TRUE(store->HasPendingChanges());
    ASSERT_TRUE(store->Commit());
    // Wiping an empty store, as a reset scene does every frame, is no change.
    store->DeleteAll();
    EXPECT_FALSE(store->HasPendingChanges());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PrefsCommit, ChangesAfterTheLastCommitAreNotSavedOnClose) {
    auto store = OpenStore();
    store->SetInt("COINS", 300);
    ASSERT_TRUE(store->Commit());
    store->SetInt("COINS", 150);  // a frame cut short: neither write may land
    store->SetInt("CAP2", 1);
    store.reset();

    store = OpenStore();
    EXPECT_EQ(store->GetInt("COINS"), 300);
    EXPECT_FALSE(store->HasKey("CAP2"));
}

// Another connection holding the write lock stands in for any failure to write: the commit must
// report it, keep the changes, and save them once the lock is gone.
TEST_F(PrefsCommit, AFailedCommitKeepsItsChangesAndTheNextCommitSavesThem) {
    auto store = OpenStore();
    store->SetInt("COINS", 300);
    ASSERT_TRUE(store->Commit());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closeOther(other, &sqlite3_close);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_TRUE(store->Commit()) << "nothing pending: no write is attempted, so the lock cannot matter";

    store->SetInt("COINS", 250);
    store->SetInt("CAP2", 1);
    EXPECT_FALSE(store->Commit());
    EXPECT_FALSE(store->Commit());
    EXPECT_TRUE(store->HasPendingChanges());
    EXPECT_EQ(store->GetInt("COINS"), 250) << "reads see the writes whether or not they are saved yet";
    ASSERT_EQ(log.lines.size(), 1u) << "a lasting failure is reported once, not every frame";
    EXPECT_NE(log.lines[0].find(file.string()), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("locked"), std::string::npos) << log.lines[0];

    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(store->Commit());
    EXPECT_FALSE(store->HasPendingChanges());
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[1].find("after 2 failed"), std::string::npos) << log.lines[1];

    store.reset();
    store = OpenStore();
    EXPECT_EQ(store->GetInt("COINS"), 250);
    EXPECT_EQ(store->GetInt("CAP2"), 1);
}

}  // namespace
}  // namespace engine::test
