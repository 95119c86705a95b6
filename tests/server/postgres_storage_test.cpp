// PostgreSQL storage: its schema migrations, several servers opening one new database at
// once, and a clear error for a database that cannot be reached.
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include <thread>

#include "server/postgres_migrations.h"
#include "server/postgres_storage.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::PostgresCluster;

class PostgresStorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (PostgresCluster::Skipped())
            GTEST_SKIP() << "TULLO_SKIP_POSTGRES=1: PostgreSQL storage not tested";
    }
};

int CountMigrations(const std::string& url) {
    pqxx::connection connection(url);
    pqxx::nontransaction t(connection);
    return t.exec("SELECT COUNT(*) FROM schema_migrations")[0][0].as<int>();
}

TEST(PostgresMigrations, HaveTheSameVersionsAndDescriptionsAsSqlites) {
    const auto sqlite = SchemaMigrations();
    const auto postgres = PostgresSchemaMigrations();
    ASSERT_EQ(sqlite.size(), postgres.size());
    for (std::size_t i = 0; i < sqlite.size(); ++i) {
        EXPECT_EQ(sqlite[i].version, postgres[i].version);
        EXPECT_EQ(sqlite[i].description, postgres[i].description);
    }
}

TEST_F(PostgresStorageTest, ServersOpeningANewDatabaseTogetherApplyEachMigrationOnce) {
    const std::string url = PostgresCluster::Shared().NewDatabase();
    constexpr int kServers = 4;
    std::vector<std::unique_ptr<PostgresStorage>> opened(kServers);
    std::vector<std::string> errors(kServers);
    std::vector<std::thread> starting;
    for (int i = 0; i < kServers; ++i) {
        starting.emplace_back([&, i] {
            try {
                opened[i] = std::make_unique<PostgresStorage>(url, 2);
                opened[i]->SeedCatalogue({{0, 10, 1}, {1, 20, 1}});
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    }
    for (auto& thread : starting) thread.join();
    for (int i = 0; i < kServers; ++i) {
        EXPECT_EQ(errors[i], "");
        ASSERT_TRUE(opened[i]);
        EXPECT_EQ(opened[i]->SchemaVersion(), PostgresSchemaMigrations().back().version);
    }
    EXPECT_EQ(CountMigrations(url), static_cast<int>(PostgresSchemaMigrations().size()));
    EXPECT_EQ(opened[0]->Catalogue().size(), 2u);  // seeded once
}

TEST_F(PostgresStorageTest, LaterMigrationsRunInOrderAndAFailingOneKeepsNothing) {
    const std::string url = PostgresCluster::Shared().NewDatabase();
    pqxx::connection connection(url);
    const std::vector<Migration> v1 = {{1, "first", "CREATE TABLE t (a INTEGER);"}};
    EXPECT_EQ(MigratePostgres(connection, v1), 1);
    pqxx::nontransaction(connection).exec("INSERT INTO t (a) VALUES (7)");
    const std::vector<Migration> broken = {
        {1, "first", "CREATE TABLE t (a INTEGER);"},
        {2, "second", "ALTER TABLE t ADD COLUMN b INTEGER NOT NULL DEFAULT 2;"},
        {3, "broken", "CREATE TABLE u (a INTEGER); THIS IS NOT SQL;"}};
    EXPECT_THROW(MigratePostgres(connection, broken), StorageError);
    EXPECT_EQ(CountMigrations(url), 1);  // version 2 went with the failed run
    const std::vector<Migration> v3 = {
        {1, "first", "CREATE TABLE t (a INTEGER);"},
        {2, "second", "ALTER TABLE t ADD COLUMN b INTEGER NOT NULL DEFAULT 2;"},
        {3, "third", "UPDATE t SET b = b * 10;"}};
    EXPECT_EQ(MigratePostgres(connection, v3), 3);
    const auto row = pqxx::nontransaction(connection).exec1("SELECT a, b FROM t");
    EXPECT_EQ(row[0].as<int>(), 7);
    EXPECT_EQ(row[1].as<int>(), 20);
}

TEST_F(PostgresStorageTest, AnOlderDatabaseGetsItsLikeCountsFilledInAndKeepsItsIds) {
    const std::string url = PostgresCluster::Shared().NewDatabase();
    {
        pqxx::connection connection(url);
        MigratePostgres(connection, PostgresSchemaMigrations().subspan(0, 2));
        pqxx::work t(connection);
        t.exec("INSERT INTO users (token_digest, created_at) VALUES ('\\x01', 0), ('\\x02', 0), ('\\x03', 0)");
        t.exec("INSERT INTO posts (owner, picture, created_at) VALUES (1, 'a.png', 0), (1, 'b.png', 0)");
        t.exec("INSERT INTO likes (post_id, user_id) VALUES (1, 1), (1, 2), (1, 3), (2, 2)");
        t.exec("INSERT INTO purchases (user_id, slot, coupon_code, created_at) VALUES (1, 3, 'X', 0)");
        t.commit();
    }
    PostgresStorage storage(url, 2);
    testing::ExpectOlderWallAndPurchasesMigrated(storage, 1);
}

TEST_F(PostgresStorageTest, ADatabaseFromANewerProgramIsRefused) {
    const std::string url = PostgresCluster::Shared().NewDatabase();
    { PostgresStorage storage(url, 1); }
    {
        pqxx::connection connection(url);
        pqxx::nontransaction(connection)
            .exec(
                "INSERT INTO schema_migrations (version, description, applied_at) VALUES (999, 'future', 0)");
    }
    try {
        PostgresStorage storage(url, 1);
        FAIL() << "opened a database of a newer schema";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("newer tullo-server"), std::string::npos) << e.what();
    }
}

TEST_F(PostgresStorageTest, ConnectionsCutByTheDatabaseAreReplaced) {
    const std::string url = PostgresCluster::Shared().NewDatabase();
    PostgresStorage storage(url, 2);
    storage.PutCoupon("A", 10);
    {
        // What a database restart does to every open connection; waits until they are gone.
        pqxx::connection admin(url);
        pqxx::nontransaction(admin).exec(
            "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity"
            " WHERE datname = current_database() AND pid <> pg_backend_pid()");
    }
    // The pool notices the closed connections and opens new ones before using them.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(storage.FindActiveCoupon("A").has_value());
    storage.PutCoupon("B", 20);
    EXPECT_EQ(storage.Coupons().size(), 2u);
}

TEST_F(PostgresStorageTest, AnUnreachableDatabaseIsAClearErrorWithoutItsPassword) {
    const std::string url = "postgresql://tullo:s3cret-pw@127.0.0.1:1/tullo?connect_timeout=2";
    try {
        PostgresStorage storage(url, 1);
        FAIL() << "connected to nothing";
    } catch (const StorageError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("cannot connect to the PostgreSQL database"), std::string::npos) << text;
        EXPECT_EQ(text.find("s3cret-pw"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace server
