#include "server/migrations.h"

#include <array>
#include <string>

#include "server/sqlite_connection.h"
#include "server/storage.h"

namespace server {

namespace {

// Users are stored by the SHA-256 digest of their secret id, never by the id itself.
// Timestamps are Unix seconds.
constexpr std::string_view kInitialSchema = R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  token_digest BLOB NOT NULL UNIQUE,
  created_at INTEGER NOT NULL
);
CREATE TABLE catalogue (
  slot INTEGER PRIMARY KEY CHECK (slot BETWEEN 0 AND 34),
  price INTEGER NOT NULL CHECK (price >= 0),
  status INTEGER NOT NULL CHECK (status IN (0, 1))
);
CREATE TABLE coupons (
  code TEXT PRIMARY KEY,
  percent REAL NOT NULL CHECK (percent >= 0 AND percent <= 100),
  active INTEGER NOT NULL CHECK (active IN (0, 1))
);
CREATE TABLE posts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner INTEGER NOT NULL REFERENCES users (id),
  picture TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL
);
CREATE TABLE likes (
  post_id INTEGER NOT NULL REFERENCES posts (id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users (id),
  PRIMARY KEY (post_id, user_id)
) WITHOUT ROWID;
CREATE TABLE purchases (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users (id),
  slot INTEGER NOT NULL CHECK (slot BETWEEN 0 AND 34),
  coupon_code TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX purchases_by_user ON purchases (user_id);
)sql";

// Servers keep the encoded catalogue and re-read it only when this number has changed;
// the triggers change it on every write to the catalogue, by any process or tool.
constexpr std::string_view kCatalogueVersion = R"sql(
CREATE TABLE catalogue_version (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version INTEGER NOT NULL
);
INSERT INTO catalogue_version (id, version) VALUES (1, 1);
CREATE TRIGGER catalogue_inserted AFTER INSERT ON catalogue
  BEGIN UPDATE catalogue_version SET version = version + 1; END;
CREATE TRIGGER catalogue_updated AFTER UPDATE ON catalogue
  BEGIN UPDATE catalogue_version SET version = version + 1; END;
CREATE TRIGGER catalogue_deleted AFTER DELETE ON catalogue
  BEGIN UPDATE catalogue_version SET version = version + 1; END;
)sql";

// Each post keeps its like count (changed with every like, so reading the wall counts
// nothing) and its place in the wall's order (ids are random from now on; the existing
// posts keep theirs). Purchases keep what their report was checked against; the reports
// recorded before say nothing of it (listed price and offer unknown: NULL).
constexpr std::string_view kCountedLikesAndRandomIds = R"sql(
ALTER TABLE posts ADD COLUMN like_count INTEGER NOT NULL DEFAULT 0 CHECK (like_count >= 0);
ALTER TABLE posts ADD COLUMN seq INTEGER;
UPDATE posts SET like_count = (SELECT COUNT(*) FROM likes l WHERE l.post_id = posts.id), seq = id;
CREATE UNIQUE INDEX posts_newest ON posts (seq);
ALTER TABLE purchases ADD COLUMN seq INTEGER;
UPDATE purchases SET seq = id;
CREATE UNIQUE INDEX purchases_in_order ON purchases (seq);
ALTER TABLE purchases ADD COLUMN listed_price INTEGER;
ALTER TABLE purchases ADD COLUMN on_offer INTEGER;
ALTER TABLE purchases ADD COLUMN coupon_check TEXT NOT NULL DEFAULT 'unchecked';
ALTER TABLE purchases ADD COLUMN coupon_percent REAL;
ALTER TABLE purchases ADD COLUMN coupon_cut INTEGER NOT NULL DEFAULT 0;
)sql";

// A viewer's likes by the viewer, so the wall's like flags cost one short range of rows
// rather than a lookup for each post shown.
constexpr std::string_view kLikesByUser = R"sql(
CREATE INDEX likes_by_user ON likes (user_id);
)sql";

constexpr std::array kMigrations{
    Migration{1, "users, catalogue, coupons, wall posts, likes, purchases", kInitialSchema},
    Migration{2, "catalogue version changed by every catalogue write; likes in batches", kCatalogueVersion},
    Migration{3, "like counts kept on posts; random post and purchase ids; checked purchase reports",
              kCountedLikesAndRandomIds},
    Migration{4, "likes found by their user", kLikesByUser},
};

}  // namespace

std::span<const Migration> SchemaMigrations() {
    return kMigrations;
}

int Migrate(SqliteConnection& connection, std::span<const Migration> migrations) {
    // One write transaction around reading the version and applying what is missing, so
    // two processes opening a new database at once (the server and an admin command)
    // cannot both apply the same migration.
    SqliteTransaction transaction(connection);
    connection.RunScript(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " version INTEGER PRIMARY KEY, description TEXT NOT NULL, applied_at INTEGER NOT NULL)");
    int current = 0;
    {
        auto query = connection.Query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        if (query.Step()) current = static_cast<int>(query.Int64(0));
    }
    const int newest = migrations.empty() ? 0 : migrations.back().version;
    if (current > newest) {
        throw StorageError("the database " + connection.File().string() + " has schema version " +
                           std::to_string(current) + " but this tullo-server knows only up to version " +
                           std::to_string(newest) + "; run a newer tullo-server on it");
    }
    for (const Migration& migration : migrations) {
        if (migration.version <= current) continue;
        connection.RunScript(migration.sql);
        connection
            .Query(
                "INSERT INTO schema_migrations (version, description, applied_at) VALUES (?1, ?2, "
                "unixepoch())")
            .Bind(1, migration.version)
            .Bind(2, migration.description)
            .Run();
        current = migration.version;
    }
    transaction.Commit();
    return current;
}

}  // namespace server
