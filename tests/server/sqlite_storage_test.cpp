// SQLite's schema migrations. What every storage must do is in storage_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/migrations.h"
#include "server/sqlite_connection.h"
#include "server/sqlite_storage.h"
#include "tests/server/small_disk.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::TempDir;

// The second opening finds the schema complete. Had it applied the migrations again, the row count
// in schema_migrations would exceed the number of known migrations.
TEST(SqliteMigrations, ANewDatabaseGetsEveryMigrationOnceAndReopeningAppliesNothingAgain) {
    TempDir dir;
    const auto file = dir.Path() / "db.sqlite3";
    {
        SqliteStorage storage(file);
        EXPECT_EQ(storage.SchemaVersion(), SchemaMigrations().back().version);
    }
    {
        SqliteStorage storage(file);
        EXPECT_EQ(storage.SchemaVersion(), SchemaMigrations().back().version);
    }
    // The second argument is false here because the file already exists; the tests that begin with
    // a new file pass true.
    auto connection = SqliteConnection::Open(file, false, 1000);
    auto query = connection->Query("SELECT COUNT(*), MIN(version), MAX(version) FROM schema_migrations");
    ASSERT_TRUE(query.Step());
    EXPECT_EQ(query.Int64(0), static_cast<std::int64_t>(SchemaMigrations().size()));
    EXPECT_EQ(query.Int64(1), 1);
}

TEST(SqliteMigrations, LaterMigrationsRunInOrderOnAnOlderDatabase) {
    TempDir dir;
    auto connection = SqliteConnection::Open(dir.Path() / "db.sqlite3", true, 1000);
    const std::vector<Migration> v1 = {{1, "first", "CREATE TABLE t (a INTEGER);"}};
    // Migrate returns the version reached, not the number of migrations run: below, the second
    // call applies two and returns 3.
    EXPECT_EQ(Migrate(*connection, v1), 1);
    connection->Query("INSERT INTO t (a) VALUES (?1)").Bind(1, 7).Run();
    // The list repeats migration 1, whose CREATE TABLE would fail on the existing table if it ran
    // again. Order matters as well, since the third needs the column b that the second adds.
    const std::vector<Migration> v3 = {
        {1, "first", "CREATE TABLE t (a INTEGER);"},
        {2, "second", "ALTER TABLE t ADD COLUMN b INTEGER NOT NULL DEFAULT 2;"},
        {3, "third", "UPDATE t SET b = b * 10;"}};
    EXPECT_EQ(Migrate(*connection, v3), 3);
    auto query = connection->Query("SELECT a, b FROM t");
    ASSERT_TRUE(query.Step());
    EXPECT_EQ(query.Int64(0), 7);
    // The old row gets b = 2 from the column's default, and the third migration makes it 20.
    EXPECT_EQ(query.Int64(1), 20);
}

TEST(SqliteMigrations, AFailingMigrationLeavesTheDatabaseAtItsOldVersion) {
    TempDir dir;
    auto connection = SqliteConnection::Open(dir.Path() / "db.sqlite3", true, 1000);
    // Migration 1 is valid by itself, and so is the first statement of migration 2. A result of 0
    // below therefore shows that the whole run is undone, not just the migration that failed.
    const std::vector<Migration> bad = {{1, "good", "CREATE TABLE t (a INTEGER);"},
                                        {2, "broken", "CREATE TABLE u (a INTEGER); THIS IS NOT SQL;"}};
    EXPECT_THROW(Migrate(*connection, bad), StorageError);
    const std::vector<Migration> none = {};
    EXPECT_EQ(Migrate(*connection, none), 0);  // nothing of the failed run was kept
}

TEST(SqliteMigrations, ADatabaseFromANewerProgramIsRefused) {
    TempDir dir;
    const auto file = dir.Path() / "db.sqlite3";
    { SqliteStorage storage(file); }
    {
        // Written through a plain connection after the storage is closed: version 999 lies above
        // every version this program knows.
        auto connection = SqliteConnection::Open(file, false, 1000);
        connection
            ->Query(
                "INSERT INTO schema_migrations (version, description, applied_at) VALUES (999, 'future', 0)")
            .Run();
    }
    try {
        SqliteStorage storage(file);
        FAIL() << "opened a database of a newer schema";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("newer tullo-server"), std::string::npos) << e.what();
    }
}

TEST(SqliteMigrations, AnOlderDatabaseGetsItsLikeCountsFilledInAndKeepsItsIds) {
    TempDir dir;
    const auto file = dir.Path() / "db.sqlite3";
    {
        auto connection = SqliteConnection::Open(file, true, 1000);
        const auto migrations = SchemaMigrations();
        // Stops after the first two migrations, so the remaining ones run when SqliteStorage opens
        // the file, with rows already in the tables.
        Migrate(*connection, migrations.subspan(0, 2));
        // Three users like post 1 and one likes post 2, so the counts to fill in are 3 and 1. The
        // purchase has id 7 rather than 1, so renumbering the rows during a migration would show.
        connection->RunScript(
            "INSERT INTO users (id, token_digest, created_at) VALUES (1, x'01', 0), (2, x'02', 0), (3, x'03', 0);"
            "INSERT INTO posts (id, owner, picture, created_at) VALUES (1, 1, 'a.png', 0), (2, 1, 'b.png', 0);"
            "INSERT INTO likes (post_id, user_id) VALUES (1, 1), (1, 2), (1, 3), (2, 2);"
            "INSERT INTO purchases (id, user_id, slot, coupon_code, created_at) VALUES (7, 1, 3, 'X', 0);");
    }
    SqliteStorage storage(file);
    testing::ExpectOlderWallAndPurchasesMigrated(storage, 7);
}

// SQLite keeps the write-ahead log beside the database under the same name plus "-wal". A missing
// file counts as 0 bytes. The error must be checked, as file_size then returns the largest
// uintmax_t, and with that recorded as the largest size the next real one would look like a
// shrink.
std::uintmax_t WalSize(const std::filesystem::path& database) {
    std::error_code error;
    const auto size = std::filesystem::file_size(database.string() + "-wal", error);
    return error ? 0 : size;
}

// The outcome of one WriteBesideBusyReaders run. A failed write ends the run before the size is
// looked at again, so failure and startedOver are never both set; neither is set if all the writes
// pass without a shrink.
struct WalUnderLoad {
    std::uintmax_t largest = 0;  // the WAL's largest size seen
    bool startedOver = false;    // it shrank while the writes went on
    std::string failure;         // of the write that failed, if one did
};

// Writes beside three readers always inside the WAL, which keep a passive checkpoint from
// ever starting it over, until the WAL has been started over (or 100,000 writes, or a write
// failed).
WalUnderLoad WriteBesideBusyReaders(SqliteStorage& storage, const std::filesystem::path& file) {
    // Shared by the readers and the writing thread, hence atomic. The readers hold references to
    // it and to storage, so they must be joined before this function returns.
    std::atomic<bool> reading{true};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (reading) storage.FindUser("nobody");
        });
    }
    WalUnderLoad seen;
    for (int i = 0; i < 100'000 && !seen.startedOver; ++i) {
        // The error is recorded instead of passed on: leaving the function with the readers still
        // joinable would destroy running std::thread objects, which calls std::terminate.
        try {
            storage.AddUser("digest " + std::to_string(i), 0);
        } catch (const StorageError& e) {
            seen.failure = e.what();
            break;
        }
        // The size is looked at after writes 0, 200, 400 and so on. It is compared with the
        // largest seen, not with the previous sample, so a log that has begun to grow again still
        // counts as started over while it is below its old peak.
        if (i % 200 != 0) continue;
        const auto size = WalSize(file);
        seen.startedOver = size < seen.largest;
        seen.largest = std::max(seen.largest, size);
    }
    reading = false;
    for (auto& reader : readers) reader.join();
    return seen;
}

TEST(SqliteWal, AWriteLoadBesideBusyReadersStillGetsItsWalEmptiedAndCutBack) {
    TempDir dir;
    const auto file = dir.Path() / "db.sqlite3";
    // 256 KiB, small enough for the write loop to pass it soon.
    constexpr std::int64_t kLimit = 256 << 10;
    SqliteStorage storage(file, 5000, kLimit);
    const WalUnderLoad seen = WriteBesideBusyReaders(storage, file);
    EXPECT_EQ(seen.failure, "");
    EXPECT_TRUE(seen.startedOver) << "the WAL only grew, to " << seen.largest << " bytes";
    // Once the writes stop, the next checkpoint leaves it within the limit.
    storage.AddUser("last", 0);
    // The cut does not have to happen within AddUser, so this polls for up to 400 times 50 ms, or
    // 20 seconds, and stops as soon as the size fits. The check after the loop decides.
    for (int i = 0; i < 400 && WalSize(file) > static_cast<std::uintmax_t>(kLimit); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(WalSize(file), static_cast<std::uintmax_t>(kLimit));
}

// The limit is the configured one or a quarter of free space plus the current WAL, whichever is
// less. With 300 MiB free and a WAL of 100 MiB, that is 400 / 4 = 100 MiB. Without counting the
// WAL itself, the limit would sink to 75 MiB just because the log had grown.
TEST(SqliteWal, TheLimitIsAtMostAQuarterOfTheSpaceTheWalCouldTake) {
    constexpr std::int64_t kMiB = 1 << 20;
    struct Case {
        std::int64_t configured;
        std::uintmax_t available;
        std::uintmax_t wal;
        std::int64_t limit;
    };
    for (const Case& c : {
             Case{64 * kMiB, 100'000 * kMiB, 0, 64 * kMiB},            // a large disk: as configured
             Case{1024 * kMiB, 400 * kMiB, 0, 100 * kMiB},            // a quarter of the free space
             Case{1024 * kMiB, 300 * kMiB, 100 * kMiB, 100 * kMiB},   // the WAL's own file counts as room
             Case{64 * kMiB, 256 * kMiB, 0, 64 * kMiB},               // exactly at the quarter
             Case{64 * kMiB, 0, 0, kSmallestWalLimitBytes},           // a full disk: the smallest
             Case{256 << 10, 0, 0, 256 << 10},                        // a smaller configured limit holds
         }) {
        SCOPED_TRACE(std::to_string(c.configured) + " configured, " + std::to_string(c.available) + " free");
        EXPECT_EQ(WalLimitForDisk(c.configured, c.available, c.wal), c.limit);
    }
}

TEST(SqliteWal, OnASmallDiskTheWalIsStartedOverLongBeforeALargeLimitFillsIt) {
    TempDir dir;
    // Destruction runs in reverse order: the storage closes its files first, then the disk is
    // unmounted, and dir goes last. Keep the declarations in this order.
    testing::SmallDisk disk(dir.Path() / "disk", "48m");
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const auto file = dir.Path() / "disk" / "db.sqlite3";
    // 1 GiB would never be reached: the disk would fill first (the writes below come to far
    // more than it holds) and every write fail from then on.
    SqliteStorage storage(file, 5000, std::int64_t{1} << 30);
    const WalUnderLoad seen = WriteBesideBusyReaders(storage, file);
    EXPECT_EQ(seen.failure, "");
    EXPECT_TRUE(seen.startedOver) << "the WAL only grew, to " << seen.largest << " bytes";
    EXPECT_EQ(storage.WriteProblem(), std::nullopt);
}

}  // namespace
}  // namespace server
