#include "server/postgres_migrations.h"

#include <pqxx/pqxx>

#include <array>
#include <string>

#include "server/postgres_pool.h"
#include "server/storage.h"

namespace server {

namespace {

// Users are stored by the SHA-256 digest of their secret id, never by the id itself.
// Timestamps are Unix seconds. Identity columns never hand out an id twice, so a removed
// post's id is never reused.
constexpr std::string_view kInitialSchema = R"sql(
CREATE TABLE users (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  token_digest BYTEA NOT NULL UNIQUE,
  created_at BIGINT NOT NULL
);
CREATE TABLE catalogue (
  slot INTEGER PRIMARY KEY CHECK (slot BETWEEN 0 AND 34),
  price BIGINT NOT NULL CHECK (price >= 0),
  status INTEGER NOT NULL CHECK (status IN (0, 1))
);
CREATE TABLE coupons (
  code BYTEA PRIMARY KEY,
  percent DOUBLE PRECISION NOT NULL CHECK (percent >= 0 AND percent <= 100),
  active BOOLEAN NOT NULL
);
CREATE TABLE posts (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  owner BIGINT NOT NULL REFERENCES users (id),
  picture TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL
);
CREATE TABLE likes (
  post_id BIGINT NOT NULL REFERENCES posts (id) ON DELETE CASCADE,
  user_id BIGINT NOT NULL REFERENCES users (id),
  PRIMARY KEY (post_id, user_id)
);
CREATE TABLE purchases (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  user_id BIGINT NOT NULL REFERENCES users (id),
  slot INTEGER NOT NULL CHECK (slot BETWEEN 0 AND 34),
  coupon_code BYTEA NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX purchases_by_user ON purchases (user_id);
)sql";

// Servers keep the encoded catalogue and re-read it only when this number has changed;
// the triggers change it on every row written to the catalogue, from any server,
// admin command or tool. The catalogue's writes are rare, so the one row is no hot spot.
constexpr std::string_view kCatalogueVersion = R"sql(
CREATE TABLE catalogue_version (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version BIGINT NOT NULL
);
INSERT INTO catalogue_version (id, version) VALUES (1, 1);
CREATE FUNCTION catalogue_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE catalogue_version SET version = version + 1;
  RETURN NULL;
END
$$;
CREATE TRIGGER catalogue_rows_changed AFTER INSERT OR UPDATE OR DELETE ON catalogue
  FOR EACH ROW EXECUTE FUNCTION catalogue_changed();
CREATE TRIGGER catalogue_truncated AFTER TRUNCATE ON catalogue
  FOR EACH STATEMENT EXECUTE FUNCTION catalogue_changed();

-- A batch of likes in one round trip: change i of the arrays, in order, as the like
-- statements would apply it one by one (the post locked for the rest of the transaction,
-- the like set or taken back, the post's count after it); no count for a post that does
-- not exist. Any failure fails the call, and so the whole transaction.
CREATE FUNCTION apply_likes(p_users BIGINT[], p_posts BIGINT[], p_likes BOOLEAN[])
RETURNS TABLE (n INTEGER, like_count BIGINT) LANGUAGE plpgsql AS $$
BEGIN
  FOR i IN 1 .. COALESCE(array_length(p_posts, 1), 0) LOOP
    n := i;
    like_count := NULL;
    PERFORM 1 FROM posts p WHERE p.id = p_posts[i] FOR NO KEY UPDATE;
    IF FOUND THEN
      IF p_likes[i] THEN
        INSERT INTO likes (post_id, user_id) VALUES (p_posts[i], p_users[i]) ON CONFLICT DO NOTHING;
      ELSE
        DELETE FROM likes l WHERE l.post_id = p_posts[i] AND l.user_id = p_users[i];
      END IF;
      SELECT COUNT(*) INTO like_count FROM likes l WHERE l.post_id = p_posts[i];
    END IF;
    RETURN NEXT;
  END LOOP;
END
$$;
)sql";

// Each post keeps its like count (changed with every like, so reading the wall counts
// nothing) and its place in the wall's order: ids are random from now on (the existing posts
// and purchases keep theirs), so they come from the server instead of an identity column.
// Purchases keep what their report was checked against; those recorded before say
// 'unchecked'. apply_likes keeps the count with each like.
constexpr std::string_view kCountedLikesAndRandomIds = R"sql(
ALTER TABLE posts ADD COLUMN like_count BIGINT NOT NULL DEFAULT 0 CHECK (like_count >= 0);
ALTER TABLE posts ADD COLUMN seq BIGINT;
UPDATE posts p SET like_count = (SELECT COUNT(*) FROM likes l WHERE l.post_id = p.id), seq = p.id;
ALTER TABLE posts ALTER COLUMN id DROP IDENTITY;
CREATE SEQUENCE posts_seq OWNED BY posts.seq;
SELECT setval('posts_seq', COALESCE((SELECT MAX(seq) FROM posts), 0) + 1, false);
ALTER TABLE posts ALTER COLUMN seq SET DEFAULT nextval('posts_seq');
ALTER TABLE posts ALTER COLUMN seq SET NOT NULL;
CREATE UNIQUE INDEX posts_newest ON posts (seq);

ALTER TABLE purchases ADD COLUMN seq BIGINT;
UPDATE purchases SET seq = id;
ALTER TABLE purchases ALTER COLUMN id DROP IDENTITY;
CREATE SEQUENCE purchases_seq OWNED BY purchases.seq;
SELECT setval('purchases_seq', COALESCE((SELECT MAX(seq) FROM purchases), 0) + 1, false);
ALTER TABLE purchases ALTER COLUMN seq SET DEFAULT nextval('purchases_seq');
ALTER TABLE purchases ALTER COLUMN seq SET NOT NULL;
CREATE UNIQUE INDEX purchases_in_order ON purchases (seq);
ALTER TABLE purchases ADD COLUMN listed_price BIGINT;
ALTER TABLE purchases ADD COLUMN on_offer BOOLEAN;
ALTER TABLE purchases ADD COLUMN coupon_check TEXT NOT NULL DEFAULT 'unchecked';
ALTER TABLE purchases ADD COLUMN coupon_percent DOUBLE PRECISION;
ALTER TABLE purchases ADD COLUMN coupon_cut BOOLEAN NOT NULL DEFAULT FALSE;

CREATE OR REPLACE FUNCTION apply_likes(p_users BIGINT[], p_posts BIGINT[], p_likes BOOLEAN[])
RETURNS TABLE (n INTEGER, like_count BIGINT) LANGUAGE plpgsql AS $$
DECLARE
  changed INTEGER;
BEGIN
  FOR i IN 1 .. COALESCE(array_length(p_posts, 1), 0) LOOP
    n := i;
    like_count := NULL;
    SELECT p.like_count INTO like_count FROM posts p WHERE p.id = p_posts[i] FOR NO KEY UPDATE;
    IF FOUND THEN
      IF p_likes[i] THEN
        INSERT INTO likes (post_id, user_id) VALUES (p_posts[i], p_users[i]) ON CONFLICT DO NOTHING;
      ELSE
        DELETE FROM likes l WHERE l.post_id = p_posts[i] AND l.user_id = p_users[i];
      END IF;
      GET DIAGNOSTICS changed = ROW_COUNT;
      IF changed > 0 THEN
        UPDATE posts p SET like_count = p.like_count + CASE WHEN p_likes[i] THEN 1 ELSE -1 END
          WHERE p.id = p_posts[i] RETURNING p.like_count INTO like_count;
      END IF;
    END IF;
    RETURN NEXT;
  END LOOP;
END
$$;
)sql";

// The same index as SQLite's: a viewer's likes found by the viewer.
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

// Any fixed number; every tullo-server takes this advisory lock to migrate.
constexpr long long kMigrationLock = 0x7475'6c6c'6f00;  // "tullo"

}  // namespace

std::span<const Migration> PostgresSchemaMigrations() {
    return kMigrations;
}

int MigratePostgres(pqxx::connection& connection, std::span<const Migration> migrations) {
    const int newest = migrations.empty() ? 0 : migrations.back().version;
    int current = 0;
    try {
        pqxx::work transaction(connection);
        transaction.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
        transaction.exec(
            "CREATE TABLE IF NOT EXISTS schema_migrations ("
            " version INTEGER PRIMARY KEY, description TEXT NOT NULL, applied_at BIGINT NOT NULL)");
        current = transaction.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0][0].as<int>();
        if (current > newest) {
            throw StorageError("the PostgreSQL database has schema version " + std::to_string(current) +
                               " but this tullo-server knows only up to version " + std::to_string(newest) +
                               "; run a newer tullo-server on it");
        }
        for (const Migration& migration : migrations) {
            if (migration.version <= current) continue;
            transaction.exec(std::string(migration.sql));
            transaction.exec_params(
                "INSERT INTO schema_migrations (version, description, applied_at)"
                " VALUES ($1, $2, EXTRACT(EPOCH FROM now())::BIGINT)",
                migration.version, std::string(migration.description));
            current = migration.version;
        }
        transaction.commit();
    } catch (const StorageError&) {
        throw;
    } catch (const std::exception& e) {
        throw StorageError("migrating the PostgreSQL database to schema version " + std::to_string(newest) +
                           " failed: " + PostgresErrorText(e));
    }
    return current;
}

}  // namespace server
