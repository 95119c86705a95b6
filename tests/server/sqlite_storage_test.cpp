// SQLite storage: migrations, persistence, and text kept byte for byte.
#include <gtest/gtest.h>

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

TEST(SqliteStorage, EverythingWrittenIsThereAfterReopening) {
    TempDir dir;
    const auto file = dir.Path() / "db.sqlite3";
    PostId post = 0;
    {
        SqliteStorage storage(file);
        ASSERT_TRUE(storage.SeedCatalogue(std::vector<CatalogueItem>{{0, 10, 1}, {1, 20, 0}}));
        const UserKey user = storage.AddUser("digest-1", 100);
        post = storage.AddPost(user, "a.png", 200);
        ASSERT_EQ(storage.SetLike(user, post, true), 1);
        storage.PutCoupon("C", 5);
        storage.AddPurchase(user, 1, "C", 300);
    }
    SqliteStorage storage(file);
    EXPECT_EQ(storage.Catalogue(), (std::vector<CatalogueItem>{{0, 10, 1}, {1, 20, 0}}));
    EXPECT_FALSE(storage.SeedCatalogue(std::vector<CatalogueItem>{{0, 99, 1}}));  // only while empty
    EXPECT_EQ(storage.Catalogue()[0].price, 10);
    const auto user = storage.FindUser("digest-1");
    ASSERT_TRUE(user.has_value());
    const auto posts = storage.Posts(*user);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].likedByViewer);
    EXPECT_EQ(posts[0].likeCount, 1);
    ASSERT_TRUE(storage.FindActiveCoupon("C").has_value());
    ASSERT_EQ(storage.Purchases().size(), 1u);
    EXPECT_EQ(storage.Purchases()[0].createdAt, 300);
}

TEST(SqliteStorage, QuotesSqlLookingTextAndNonAsciiAreKeptByteForByte) {
    TempDir dir;
    SqliteStorage storage(dir.Path() / "db.sqlite3");
    const UserKey user = storage.AddUser("d", 1);
    const std::vector<std::string> texts = {
        "O'Brien \"quoted\"",           "x'); DROP TABLE coupons; --",
        "%_*? LIKE wildcards",          "Grüße, 日本語, emoji \xF0\x9F\x8E\x89",
        std::string("nul\0inside", 10), "  spaces around  ",
        "\xff\xfe not UTF-8",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        storage.PutCoupon(text, 20);
        const auto found = storage.FindActiveCoupon(text);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->code, text);
        storage.AddPurchase(user, 2, text, 5);
        EXPECT_EQ(storage.Purchases().back().couponCode, text);
    }
    EXPECT_FALSE(storage.FindActiveCoupon("%").has_value());  // no pattern matching
    EXPECT_EQ(storage.Coupons().size(), texts.size());
}

TEST(SqliteStorage, CouponsCanBeReplacedDisabledAndReactivated) {
    TempDir dir;
    SqliteStorage storage(dir.Path() / "db.sqlite3");
    storage.PutCoupon("A", 10);
    storage.PutCoupon("A", 25);
    EXPECT_EQ(storage.FindActiveCoupon("A")->percent, 25);
    EXPECT_TRUE(storage.DisableCoupon("A"));
    EXPECT_FALSE(storage.FindActiveCoupon("A").has_value());
    EXPECT_FALSE(storage.DisableCoupon("B"));
    storage.PutCoupon("A", 30);
    EXPECT_EQ(storage.FindActiveCoupon("A")->percent, 30);
    ASSERT_EQ(storage.Coupons().size(), 1u);
}

TEST(SqliteStorage, ItemsChangeOnlyTheGivenFields) {
    TempDir dir;
    SqliteStorage storage(dir.Path() / "db.sqlite3");
    storage.SeedCatalogue({{0, 10, 1}, {1, 20, 1}});
    EXPECT_TRUE(storage.UpdateItem(1, 25, std::nullopt));
    EXPECT_TRUE(storage.UpdateItem(0, std::nullopt, 0));
    EXPECT_FALSE(storage.UpdateItem(34, 5, 1));  // not in this catalogue
    EXPECT_EQ(storage.Catalogue(), (std::vector<CatalogueItem>{{0, 10, 0}, {1, 25, 1}}));
    EXPECT_THROW(storage.UpdateItem(0, -5, std::nullopt), StorageError);  // the schema keeps prices >= 0
}

TEST(SqliteStorage, RemovingAPostTakesItsLikesAndGivesItsPicture) {
    TempDir dir;
    SqliteStorage storage(dir.Path() / "db.sqlite3");
    const UserKey a = storage.AddUser("a", 1);
    const UserKey b = storage.AddUser("b", 1);
    const PostId kept = storage.AddPost(a, "kept.png", 1);
    const PostId removed = storage.AddPost(a, "gone.png", 2);
    storage.SetLike(b, removed, true);
    storage.SetLike(b, kept, true);
    EXPECT_EQ(storage.RemovePost(removed), "gone.png");
    EXPECT_EQ(storage.RemovePost(removed), std::nullopt);
    EXPECT_EQ(storage.SetLike(b, removed, true), std::nullopt);
    const auto records = storage.PostRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, kept);
    EXPECT_EQ(records[0].likeCount, 1);
    // A new post never reuses the id of a removed one, so a client's old id cannot hit it.
    EXPECT_GT(storage.AddPost(a, "new.png", 3), removed);
}

}  // namespace
}  // namespace server
