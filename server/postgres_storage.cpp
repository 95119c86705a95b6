#include "server/postgres_storage.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string>

#include "server/postgres_migrations.h"
#include "server/postgres_pool.h"
#include "server/random_id.h"

namespace server {

namespace {

// Every statement the storage runs, prepared once on each connection.
constexpr std::array kStatements{
    PreparedStatement{"add_user",
                      "INSERT INTO users (token_digest, created_at) VALUES ($1, $2) RETURNING id"},
    PreparedStatement{"find_user", "SELECT id FROM users WHERE token_digest = $1"},
    PreparedStatement{"catalogue", "SELECT slot, price, status FROM catalogue ORDER BY slot"},
    PreparedStatement{"catalogue_version", "SELECT version FROM catalogue_version WHERE id = 1"},
    PreparedStatement{"count_catalogue", "SELECT COUNT(*) FROM catalogue"},
    PreparedStatement{"seed_item", "INSERT INTO catalogue (slot, price, status) VALUES ($1, $2, $3)"},
    PreparedStatement{"update_item",
                      "UPDATE catalogue SET price = COALESCE($2::BIGINT, price),"
                      " status = COALESCE($3::INTEGER, status) WHERE slot = $1"},
    PreparedStatement{"find_active_coupon", "SELECT code, percent FROM coupons WHERE code = $1 AND active"},
    PreparedStatement{"put_coupon",
                      "INSERT INTO coupons (code, percent, active) VALUES ($1, $2, TRUE)"
                      " ON CONFLICT (code) DO UPDATE SET percent = excluded.percent, active = TRUE"},
    PreparedStatement{"disable_coupon", "UPDATE coupons SET active = FALSE WHERE code = $1"},
    PreparedStatement{"coupons", "SELECT code, percent, active FROM coupons ORDER BY code"},
    PreparedStatement{"add_post", "INSERT INTO posts (id, owner, picture, created_at) VALUES ($1, $2, $3, $4)"},
    // One statement, so the counts and like flags come from one snapshot; the newest by the
    // order index. The viewer is NULL for no user, which matches no like.
    PreparedStatement{"posts",
                      "SELECT p.id, p.picture, p.like_count,"
                      " EXISTS (SELECT 1 FROM likes l WHERE l.post_id = p.id AND l.user_id = $1::BIGINT)"
                      " FROM posts p ORDER BY p.seq DESC LIMIT $2"},
    PreparedStatement{"post_records",
                      "SELECT p.id, p.owner, p.picture, p.created_at, p.like_count FROM posts p ORDER BY p.seq DESC"},
    // The likes go with the post (ON DELETE CASCADE).
    PreparedStatement{"remove_post", "DELETE FROM posts WHERE id = $1 RETURNING picture"},
    // Locks the post for the rest of the like's transaction: the post cannot be removed
    // meanwhile, and likes of one post are counted one change at a time, so every answer
    // gives the count just after its own change.
    PreparedStatement{"lock_post", "SELECT like_count FROM posts WHERE id = $1 FOR NO KEY UPDATE"},
    PreparedStatement{"like", "INSERT INTO likes (post_id, user_id) VALUES ($1, $2) ON CONFLICT DO NOTHING"},
    PreparedStatement{"unlike", "DELETE FROM likes WHERE post_id = $1 AND user_id = $2"},
    PreparedStatement{"count_like",
                      "UPDATE posts SET like_count = like_count + $2 WHERE id = $1 RETURNING like_count"},
    // Arrays of whole numbers and booleans written by the server itself, bound as values.
    PreparedStatement{"apply_likes",
                      "SELECT n, like_count FROM apply_likes($1::BIGINT[], $2::BIGINT[], $3::BOOLEAN[])"},
    PreparedStatement{"add_purchase",
                      "INSERT INTO purchases (id, user_id, slot, coupon_code, created_at, listed_price, on_offer,"
                      " coupon_check, coupon_percent, coupon_cut)"
                      " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9::DOUBLE PRECISION, $10)"},
    PreparedStatement{"purchases",
                      "SELECT id, user_id, slot, coupon_code, created_at, listed_price, on_offer, coupon_check,"
                      " coupon_percent, coupon_cut FROM purchases ORDER BY seq"},
};

pqxx::binarystring Bytes(std::string_view bytes) {
    return pqxx::binarystring(bytes.data(), bytes.size());
}

std::string BytesOf(const pqxx::field& field) {
    return pqxx::binarystring(field).str();
}

// Runs one operation on a pooled connection and turns the database's errors into
// StorageError naming the operation (never the values).
template <typename Operation>
auto Run(PostgresPool& pool, const char* what, Operation&& operation) {
    try {
        PostgresPool::Lease connection(pool);
        return operation(*connection);
    } catch (const StorageError&) {
        throw;
    } catch (const std::exception& e) {
        throw StorageError(std::string("PostgreSQL storage: ") + what + " failed: " + PostgresErrorText(e));
    }
}

}  // namespace

PostgresStorage::PostgresStorage(const std::string& url, std::size_t connections) {
    // The statements can only be prepared once their tables exist.
    schemaVersion_ = MigratePostgres(*ConnectPostgres(url), PostgresSchemaMigrations());
    pool_ = std::make_unique<PostgresPool>(url, connections, kStatements);
}

PostgresStorage::~PostgresStorage() = default;

std::size_t PostgresStorage::PoolSize() const {
    return pool_->Size();
}

UserKey PostgresStorage::AddUser(std::string_view tokenDigest, std::int64_t now) {
    return Run(*pool_, "adding a user", [&](pqxx::connection& c) {
        pqxx::work t(c);
        const auto id = t.exec_prepared1("add_user", Bytes(tokenDigest), now)[0].as<UserKey>();
        t.commit();
        return id;
    });
}

std::optional<UserKey> PostgresStorage::FindUser(std::string_view tokenDigest) {
    return Run(*pool_, "finding a user", [&](pqxx::connection& c) -> std::optional<UserKey> {
        pqxx::nontransaction t(c);
        const auto rows = t.exec_prepared("find_user", Bytes(tokenDigest));
        if (rows.empty()) return std::nullopt;
        return rows[0][0].as<UserKey>();
    });
}

std::vector<CatalogueItem> PostgresStorage::Catalogue() {
    return Run(*pool_, "reading the catalogue", [&](pqxx::connection& c) {
        pqxx::nontransaction t(c);
        std::vector<CatalogueItem> items;
        items.reserve(kCatalogueSize);
        for (const auto& row : t.exec_prepared("catalogue")) {
            items.push_back({row[0].as<int>(), row[1].as<std::int64_t>(), row[2].as<int>()});
        }
        return items;
    });
}

std::int64_t PostgresStorage::CatalogueVersion() {
    return Run(*pool_, "reading the catalogue version", [&](pqxx::connection& c) {
        pqxx::nontransaction t(c);
        return t.exec_prepared1("catalogue_version")[0].as<std::int64_t>();
    });
}

bool PostgresStorage::SeedCatalogue(const std::vector<CatalogueItem>& items) {
    return Run(*pool_, "seeding the catalogue", [&](pqxx::connection& c) {
        pqxx::work t(c);
        // Servers starting together on a new database: the first seeds, the others wait
        // for it and then find the catalogue full.
        t.exec("LOCK TABLE catalogue IN SHARE ROW EXCLUSIVE MODE");
        if (t.exec_prepared1("count_catalogue")[0].as<std::int64_t>() > 0) return false;
        for (const CatalogueItem& item : items)
            t.exec_prepared("seed_item", item.slot, item.price, item.status);
        t.commit();
        return true;
    });
}

bool PostgresStorage::UpdateItem(int slot, std::optional<std::int64_t> price, std::optional<int> status) {
    return Run(*pool_, "changing a catalogue item", [&](pqxx::connection& c) {
        // NULL keeps the stored value (COALESCE in the statement).
        const std::string priceText = price ? std::to_string(*price) : std::string();
        const std::string statusText = status ? std::to_string(*status) : std::string();
        pqxx::work t(c);
        const auto result = t.exec_prepared("update_item", slot, price ? priceText.c_str() : nullptr,
                                            status ? statusText.c_str() : nullptr);
        t.commit();
        return result.affected_rows() > 0;
    });
}

std::optional<Coupon> PostgresStorage::FindActiveCoupon(std::string_view code) {
    return Run(*pool_, "looking up a coupon", [&](pqxx::connection& c) -> std::optional<Coupon> {
        pqxx::nontransaction t(c);
        const auto rows = t.exec_prepared("find_active_coupon", Bytes(code));
        if (rows.empty()) return std::nullopt;
        return Coupon{BytesOf(rows[0][0]), rows[0][1].as<double>(), true};
    });
}

void PostgresStorage::PutCoupon(std::string_view code, double percent) {
    Run(*pool_, "storing a coupon", [&](pqxx::connection& c) {
        pqxx::work t(c);
        t.exec_prepared("put_coupon", Bytes(code), percent);
        t.commit();
    });
}

bool PostgresStorage::DisableCoupon(std::string_view code) {
    return Run(*pool_, "disabling a coupon", [&](pqxx::connection& c) {
        pqxx::work t(c);
        const auto result = t.exec_prepared("disable_coupon", Bytes(code));
        t.commit();
        return result.affected_rows() > 0;
    });
}

std::vector<Coupon> PostgresStorage::Coupons() {
    return Run(*pool_, "listing coupons", [&](pqxx::connection& c) {
        pqxx::nontransaction t(c);
        std::vector<Coupon> coupons;
        for (const auto& row : t.exec_prepared("coupons")) {
            coupons.push_back({BytesOf(row[0]), row[1].as<double>(), row[2].as<bool>()});
        }
        return coupons;
    });
}

PostId PostgresStorage::AddPost(UserKey owner, std::string_view picture, std::int64_t now) {
    return Run(*pool_, "adding a wall post", [&](pqxx::connection& c) {
        // Two random ids meet about once in 2^26 of them; a taken one fails this post, which
        // changes nothing, and the client may send it again.
        const PostId id = RandomPublicId();
        pqxx::work t(c);
        t.exec_prepared("add_post", id, owner, std::string(picture), now);
        t.commit();
        return id;
    });
}

std::vector<WallPostView> PostgresStorage::Posts(std::optional<UserKey> viewer, std::size_t newest) {
    return Run(*pool_, "reading the wall", [&](pqxx::connection& c) {
        const std::string viewerText = viewer ? std::to_string(*viewer) : std::string();
        const auto limit = static_cast<std::int64_t>(std::min<std::size_t>(newest, kEveryPost));
        pqxx::nontransaction t(c);
        std::vector<WallPostView> posts;
        for (const auto& row : t.exec_prepared("posts", viewer ? viewerText.c_str() : nullptr, limit)) {
            posts.push_back({row[0].as<PostId>(), row[1].as<std::string>(), row[3].as<bool>(),
                             row[2].as<std::int64_t>()});
        }
        return posts;
    });
}

std::vector<WallPostRecord> PostgresStorage::PostRecords() {
    return Run(*pool_, "listing wall posts", [&](pqxx::connection& c) {
        pqxx::nontransaction t(c);
        std::vector<WallPostRecord> posts;
        for (const auto& row : t.exec_prepared("post_records")) {
            posts.push_back({row[0].as<PostId>(), row[1].as<UserKey>(), row[2].as<std::string>(),
                             row[3].as<std::int64_t>(), row[4].as<std::int64_t>()});
        }
        return posts;
    });
}

std::optional<std::string> PostgresStorage::RemovePost(PostId id) {
    return Run(*pool_, "removing a wall post", [&](pqxx::connection& c) -> std::optional<std::string> {
        pqxx::work t(c);
        const auto rows = t.exec_prepared("remove_post", id);
        t.commit();
        if (rows.empty()) return std::nullopt;
        return rows[0][0].as<std::string>();
    });
}

std::optional<std::int64_t> PostgresStorage::SetLike(UserKey user, PostId post, bool like) {
    return Run(*pool_, "changing a like", [&](pqxx::connection& c) -> std::optional<std::int64_t> {
        pqxx::work t(c);
        const auto locked = t.exec_prepared("lock_post", post);
        if (locked.empty()) return std::nullopt;
        std::int64_t count = locked[0][0].as<std::int64_t>();
        // Only a like that was not there yet, or one that was taken back, moves the count.
        if (t.exec_prepared(like ? "like" : "unlike", post, user).affected_rows() > 0)
            count = t.exec_prepared1("count_like", post, like ? 1 : -1)[0].as<std::int64_t>();
        t.commit();
        return count;
    });
}

std::vector<LikeOutcome> PostgresStorage::SetLikes(std::span<const LikeChange> changes) {
    // Posts are locked in the order of their ids, so batches of several servers never wait
    // for each other in a circle (a deadlock would cost a second and the whole batch). The
    // sort is stable: the changes of one post keep their order, and so their counts.
    std::vector<std::size_t> order(changes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return changes[a].post < changes[b].post; });
    std::string users = "{";
    std::string posts = "{";
    std::string likes = "{";
    for (const std::size_t i : order) {
        const char* separator = users.size() > 1 ? "," : "";
        users += separator + std::to_string(changes[i].user);
        posts += separator + std::to_string(changes[i].post);
        likes += separator;
        likes += changes[i].like ? "t" : "f";
    }
    users += "}";
    posts += "}";
    likes += "}";
    std::optional<std::vector<LikeOutcome>> together;
    try {
        // One round trip for the batch and one commit.
        together = Run(*pool_, "changing likes", [&](pqxx::connection& c) {
            std::vector<LikeOutcome> outcomes(changes.size());
            pqxx::work t(c);
            const auto rows = t.exec_prepared("apply_likes", users, posts, likes);
            if (rows.size() != changes.size()) throw StorageError("PostgreSQL storage: apply_likes gave too few rows");
            for (const auto& row : rows) {
                const auto n = row[0].as<std::size_t>();
                if (n < 1 || n > order.size()) throw StorageError("PostgreSQL storage: apply_likes gave a bad row");
                if (!row[1].is_null()) outcomes[order[n - 1]].count = row[1].as<std::int64_t>();
            }
            t.commit();
            return outcomes;
        });
    } catch (const StorageError&) {
        // Rolled back whole (a commit whose outcome is unknown included: setting a like to
        // the same state again changes nothing). Each change gets a transaction of its own,
        // with the connection given back first, so only a change that fails by itself
        // reports the failure.
    }
    if (together) return std::move(*together);
    return SetLikesOneByOne(*this, changes);
}

std::int64_t PostgresStorage::AddPurchase(UserKey user, int slot, std::string_view couponCode, std::int64_t now,
                                          const PurchaseCheck& check) {
    return Run(*pool_, "recording a purchase", [&](pqxx::connection& c) {
        const std::int64_t id = RandomPublicId();
        const std::string percent = pqxx::to_string(check.couponPercent);
        pqxx::work t(c);
        t.exec_prepared("add_purchase", id, user, slot, Bytes(couponCode), now, check.listedPrice, check.onOffer,
                        std::string(CouponCheckName(check.coupon)),
                        check.coupon == CouponCheck::Valid ? percent.c_str() : nullptr, check.couponCut);
        t.commit();
        return id;
    });
}

std::vector<Purchase> PostgresStorage::Purchases() {
    return Run(*pool_, "listing purchases", [&](pqxx::connection& c) {
        pqxx::nontransaction t(c);
        std::vector<Purchase> purchases;
        for (const auto& row : t.exec_prepared("purchases")) {
            Purchase purchase{row[0].as<std::int64_t>(), row[1].as<UserKey>(), row[2].as<int>(), BytesOf(row[3]),
                              row[4].as<std::int64_t>(), {}};
            PurchaseCheck& check = purchase.check;
            check.coupon = CouponCheckFromName(row[7].as<std::string>());
            if (check.coupon != CouponCheck::Unchecked) {
                check.listedPrice = row[5].as<std::int64_t>();
                check.onOffer = row[6].as<bool>();
            }
            if (!row[8].is_null()) check.couponPercent = row[8].as<double>();
            check.couponCut = row[9].as<bool>();
            purchases.push_back(std::move(purchase));
        }
        return purchases;
    });
}

}  // namespace server
