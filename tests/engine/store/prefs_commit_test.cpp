// Saving: what is pending when, what a commit saves and what it leaves out, a commit that fails
// because another program holds the file or the disk is full, who hears how a commit went, and
// putting keys back after a failed one.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/store/prefs.h"
#include "tests/engine/store/store_test_support.h"
#include "tests/support/full_disk.h"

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

TEST_F(PrefsCommit, ACommitOnAFullDiskTellsItsWaitersNewestFirstAndRestoreUndoesIt) {
    FullDisk disk;
    auto store = OpenStore();
    store->SetInt("COINS", 300);
    ASSERT_TRUE(store->Commit());

    disk.Fill();
    store->SetInt("COINS", 174);
    store->SetInt("NECKLACE1", 1);
    std::vector<std::string> heard;
    store->AfterNextCommit([&](bool saved) { heard.push_back(std::string("older ") + (saved ? "saved" : "failed")); });
    store->AfterNextCommit([&](bool saved) {
        heard.push_back(std::string("newer ") + (saved ? "saved" : "failed"));
        // The undo a purchase does when its commit failed.
        const PrefValue coins = 300;
        store->Restore("COINS", &coins);
        store->Restore("NECKLACE1", nullptr);
    });
    EXPECT_FALSE(store->Commit());
    EXPECT_EQ(heard, (std::vector<std::string>{"newer failed", "older failed"}));
    EXPECT_EQ(store->LastCommitFault(), Prefs::Fault::DiskFull);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("database or disk is full"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("free some space"), std::string::npos) << log.lines[0];

    // Put back as the file holds them: nothing is left to save, so nothing fails every frame.
    EXPECT_FALSE(store->HasPendingChanges());
    EXPECT_EQ(store->GetInt("COINS"), 300);
    EXPECT_FALSE(store->HasKey("NECKLACE1"));

    heard.clear();
    store->AfterNextCommit([&](bool saved) { heard.push_back(saved ? "saved" : "failed"); });
    EXPECT_TRUE(store->Commit()) << "nothing pending: a full disk cannot matter";
    EXPECT_EQ(heard, std::vector<std::string>{"saved"});

    disk.Free();
    store->SetInt("COINS", 200);
    heard.clear();
    store->AfterNextCommit([&](bool saved) { heard.push_back(saved ? "saved" : "failed"); });
    EXPECT_TRUE(store->Commit());
    EXPECT_EQ(heard, std::vector<std::string>{"saved"});
    EXPECT_EQ(store->LastCommitFault(), Prefs::Fault::None);
    store.reset();
    store = OpenStore();
    EXPECT_EQ(store->GetInt("COINS"), 200);
    EXPECT_FALSE(store->HasKey("NECKLACE1"));
}

// A waiter that writes in answer (takes a report out before sending it) has that saved by the same
// Commit, and its own waiter hears so before the frame is over.
TEST_F(PrefsCommit, WhatAWaiterWritesIsSavedByTheSameCommit) {
    auto store = OpenStore();
    store->SetString("queue", "[{\"cloth_id\":7}]");
    std::vector<std::string> heard;
    store->AfterNextCommit([&](bool saved) {
        heard.push_back(saved ? "purchase saved" : "purchase failed");
        store->SetString("queue", "[]");
        store->AfterNextCommit([&](bool taken) { heard.push_back(taken ? "taken out" : "still queued"); });
    });
    EXPECT_TRUE(store->Commit());
    EXPECT_EQ(heard, (std::vector<std::string>{"purchase saved", "taken out"}));
    EXPECT_FALSE(store->HasPendingChanges());
    store.reset();
    store = OpenStore();
    EXPECT_EQ(store->GetString("queue"), "[]");
}

// Restore against what the file holds: a value it does not hold is saved; a key it holds that was
// absent before is removed from it.
TEST_F(PrefsCommit, RestoreSavesWhatTheFileDoesNotHoldYet) {
    auto store = OpenStore();
    store->SetInt("COINS", 300);
    store->SetString("userID", "u-1");
    ASSERT_TRUE(store->Commit());

    const PrefValue other = 120;
    store->Restore("COINS", &other);
    store->Restore("userID", nullptr);
    const PrefValue fresh = std::string("[]");
    store->Restore("queue", &fresh);
    EXPECT_TRUE(store->HasPendingChanges());
    EXPECT_FALSE(store->HasKey("userID"));
    ASSERT_TRUE(store->Commit());

    store.reset();
    store = OpenStore();
    EXPECT_EQ(store->GetInt("COINS"), 120);
    EXPECT_FALSE(store->HasKey("userID"));
    EXPECT_EQ(store->GetString("queue"), "[]");

    // After a pending wipe the file is about to hold nothing: restoring absence is no change.
    store->DeleteAll();
    store->SetInt("COINS", 5);
    store->Restore("COINS", nullptr);
    ASSERT_TRUE(store->Commit());
    store.reset();
    store = OpenStore();
    EXPECT_FALSE(store->HasKey("COINS"));
    EXPECT_FALSE(store->HasKey("queue"));
}

}  // namespace
}  // namespace engine::test
