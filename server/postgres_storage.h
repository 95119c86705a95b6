#pragma once
// Storage in a PostgreSQL database, for running several tullo-server processes on one
// database. Every operation is one statement or one transaction on a pooled connection,
// with prepared statements and bound values only. The rules that must hold under
// concurrency are kept by the database itself: a like is a row under the primary key
// (post, user), counted with COUNT(*), never a counter read, changed and written back.

#include <cstddef>
#include <memory>
#include <string>

#include "server/storage.h"

namespace server {

class PostgresPool;

class PostgresStorage final : public Storage {
  public:
    // `url`: a libpq connection URI (postgresql://USER@HOST:PORT/DATABASE?...).
    // `connections`: the pool's size, one per serving thread. Connects, applies any missing
    // schema migrations, and throws StorageError when either fails.
    PostgresStorage(const std::string& url, std::size_t connections);
    ~PostgresStorage() override;
    PostgresStorage(const PostgresStorage&) = delete;
    PostgresStorage& operator=(const PostgresStorage&) = delete;

    int SchemaVersion() const { return schemaVersion_; }
    std::size_t PoolSize() const;

    UserKey AddUser(std::string_view tokenDigest, std::int64_t now) override;
    std::optional<UserKey> FindUser(std::string_view tokenDigest) override;

    std::vector<CatalogueItem> Catalogue() override;
    bool SeedCatalogue(const std::vector<CatalogueItem>& items) override;
    bool UpdateItem(int slot, std::optional<std::int64_t> price, std::optional<int> status) override;
    std::int64_t CatalogueVersion() override;

    std::optional<Coupon> FindActiveCoupon(std::string_view code) override;
    void PutCoupon(std::string_view code, double percent) override;
    bool DisableCoupon(std::string_view code) override;
    std::vector<Coupon> Coupons() override;

    PostId AddPost(UserKey owner, std::string_view picture, std::int64_t now) override;
    std::vector<WallPostView> Posts(std::optional<UserKey> viewer, std::size_t newest) override;
    std::vector<WallPostRecord> PostRecords() override;
    std::optional<std::string> RemovePost(PostId id) override;

    std::optional<std::int64_t> SetLike(UserKey user, PostId post, bool like) override;
    // One transaction (one commit, one fsync) for the whole batch.
    std::vector<LikeOutcome> SetLikes(std::span<const LikeChange> changes) override;

    std::int64_t AddPurchase(UserKey user, int slot, std::string_view couponCode, std::int64_t now,
                             const PurchaseCheck& check) override;
    std::vector<Purchase> Purchases() override;

  private:
    std::unique_ptr<PostgresPool> pool_;
    int schemaVersion_ = 0;
};

}  // namespace server
