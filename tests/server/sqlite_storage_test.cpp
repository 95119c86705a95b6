// SQLite's schema migrations. What every storage must do is in storage_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/migrations.h"
#include "server/sqlite_connection.h"
#include "server/sqlite_storage.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::TempDir;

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
    EXPECT_EQ(Migrate(*connection, v1), 1);
    connection->Query("INSERT INTO t (a) VALUES (?1)").Bind(1, 7).Run();
    const std::vector<Migration> v3 = {
        {1, "first", "CREATE TABLE t (a INTEGER);"},
        {2, "second", "ALTER TABLE t ADD COLUMN b INTEGER NOT NULL DEFAULT 2;"},
        {3, "third", "UPDATE t SET b = b * 10;"}};
    EXPECT_EQ(Migrate(*connection, v3), 3);
    auto query = connection->Query("SELECT a, b FROM t");
    ASSERT_TRUE(query.Step());
    EXPECT_EQ(query.Int64(0), 7);
    EXPECT_EQ(query.Int64(1), 20);
}

TEST(SqliteMigrations, AFailingMigrationLeavesTheDatabaseAtItsOldVersion) {
    TempDir dir;
    auto connection = SqliteConnection::Open(dir.Path() / "db.sqlite3", true, 1000);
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
        Migrate(*connection, migrations.subspan(0, 2));
        connection->RunScript(
            "INSERT INTO users (id, token_digest, created_at) VALUES (1, x'01', 0), (2, x'02', 0), (3, x'03', 0);"
            "INSERT INTO posts (id, owner, picture, created_at) VALUES (1, 1, 'a.png', 0), (2, 1, 'b.png', 0);"
            "INSERT INTO likes (post_id, user_id) VALUES (1, 1), (1, 2), (1, 3), (2, 2);"
            "INSERT INTO purchases (id, user_id, slot, coupon_code, created_at) VALUES (7, 1, 3, 'X', 0);");
    }
    SqliteStorage storage(file);
    testing::ExpectOlderWallAndPurchasesMigrated(storage, 7);
}

std::uintmax_t WalSize(const std::filesystem::path& database) {
    std::error_code error;
    const auto size = std::filesystem::file_size(database.string() + "-wal", error);
    return error ? 0 : size;
}

TEST(SqliteWal, AWriteLoadBesideBusyReadersStillGetsItsWalEmptiedAndCutBack) {
    // Readers always inside the WAL keep a passive checkpoint from ever starting it over.
    TempDir dir;
    const auto file = dir.Path() / "db.sqlite3";
    constexpr std::int64_t kLimit = 256 << 10;
    SqliteStorage storage(file, 5000, kLimit);
    std::atomic<bool> reading{true};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (reading) storage.FindUser("nobody");
        });
    }
    std::uintmax_t largest = 0;
    bool emptiedUnderLoad = false;
    for (int i = 0; i < 100'000 && !emptiedUnderLoad; ++i) {
        storage.AddUser("digest " + std::to_string(i), 0);
        if (i % 200 != 0) continue;
        const auto size = WalSize(file);
        emptiedUnderLoad = size < largest;
        largest = std::max(largest, size);
    }
    reading = false;
    for (auto& reader : readers) reader.join();
    EXPECT_TRUE(emptiedUnderLoad) << "the WAL only grew, to " << largest << " bytes";
    // Once the writes stop, the next checkpoint leaves it within the limit.
    storage.AddUser("last", 0);
    for (int i = 0; i < 400 && WalSize(file) > static_cast<std::uintmax_t>(kLimit); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(WalSize(file), static_cast<std::uintmax_t>(kLimit));
}

}  // namespace
}  // namespace server
