#include "server/sqlite_storage.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "server/folder_health.h"
#include "server/migrations.h"
#include "server/random_id.h"
#include "server/sqlite_connection.h"

namespace server {

std::int64_t WalLimitForDisk(std::int64_t configured, std::uintmax_t availableBytes, std::uintmax_t walBytes) {
    const std::uintmax_t quarter = availableBytes / 4 + walBytes / 4;
    if (quarter >= static_cast<std::uintmax_t>(configured)) return configured;
    return std::min(configured, std::max(static_cast<std::int64_t>(quarter), kSmallestWalLimitBytes));
}

// Borrows an idle reader connection (opening one when none is idle) and gives it back
// when done, so each thread reads on a connection of its own.
class SqliteStorage::ReaderLease {
  public:
    explicit ReaderLease(SqliteStorage& storage) : storage_(storage) {
        {
            std::lock_guard lock(storage_.readersMutex_);
            if (!storage_.idleReaders_.empty()) {
                reader_ = std::move(storage_.idleReaders_.back());
                storage_.idleReaders_.pop_back();
            }
        }
        if (!reader_) {
            reader_ = std::make_unique<Reader>();
            reader_->connection = SqliteConnection::Open(storage_.file_, false, storage_.busyTimeoutMs_);
        }
    }
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    ~ReaderLease() {
        std::lock_guard lock(storage_.readersMutex_);
        storage_.idleReaders_.push_back(std::move(reader_));
    }

    SqliteConnection* operator->() const { return reader_->connection.get(); }
    SqliteConnection& Connection() const { return *reader_->connection; }
    SqliteNewestPosts& NewestPosts() const { return reader_->newestPosts; }

  private:
    SqliteStorage& storage_;
    std::unique_ptr<Reader> reader_;
};

// Holds the writer connection for one write and notes that there is something to
// checkpoint.
class SqliteStorage::WriterLock {
  public:
    explicit WriterLock(SqliteStorage& storage) : storage_(storage), lock_(storage.writerMutex_) {}
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    ~WriterLock() { storage_.written_.store(true, std::memory_order_relaxed); }

  private:
    SqliteStorage& storage_;
    std::lock_guard<std::mutex> lock_;
};

SqliteStorage::SqliteStorage(const std::filesystem::path& file, int busyTimeoutMs, std::int64_t walLimitBytes)
    : file_(file), busyTimeoutMs_(busyTimeoutMs), walLimitBytes_(walLimitBytes) {
    writer_ = SqliteConnection::Open(file_, true, busyTimeoutMs_);
    schemaVersion_ = Migrate(*writer_, SchemaMigrations());
    auto checkpointConnection = SqliteConnection::Open(file_, false, busyTimeoutMs_);
    // Commits no longer checkpoint by themselves; the thread below does it instead. A WAL
    // that was started over is cut back to the limit (SQLite otherwise keeps its largest size).
    writer_->RunScript("PRAGMA wal_autocheckpoint = 0;");
    {
        auto query = writer_->Query("PRAGMA page_size");
        if (query.Step()) pageSize_ = query.Int64(0);
    }
    sqlite3_wal_hook(writer_->Handle(), &SqliteStorage::AfterCommit, this);
    sizeLimitSet_ = WalLimitNow();
    walLimit_ = sizeLimitSet_;
    const std::string sizeLimit = "PRAGMA journal_size_limit = " + std::to_string(sizeLimitSet_) + ";";
    writer_->RunScript(sizeLimit);
    checkpointConnection->RunScript(sizeLimit);
    checkpointer_ = std::thread([this, connection = std::move(checkpointConnection)]() mutable {
        RunCheckpoints(std::move(connection));
    });
}

SqliteStorage::~SqliteStorage() {
    {
        std::lock_guard lock(checkpointMutex_);
        stopping_ = true;
    }
    checkpointWake_.notify_all();
    checkpointer_.join();
}

int SqliteStorage::AfterCommit(void* storage, sqlite3*, const char*, int frames) {
    auto& self = *static_cast<SqliteStorage*>(storage);
    // A fast writer passes the limit long before the next round is due: on a small disk the
    // WAL would fill it meanwhile. The first commit past the limit starts the round at once.
    if (frames * self.pageSize_ >= self.walLimit_.load(std::memory_order_relaxed) &&
        !self.walPastLimit_.exchange(true)) {
        std::lock_guard lock(self.checkpointMutex_);
        self.checkpointWake_.notify_all();
    }
    return SQLITE_OK;
}

void SqliteStorage::RunCheckpoints(std::unique_ptr<SqliteConnection> connection) {
    // A passive checkpoint copies what it can without blocking readers or the writer.
    std::unique_lock lock(checkpointMutex_);
    int idleRounds = 0;
    while (!stopping_) {
        checkpointWake_.wait_for(lock, kRoundPeriod, [this] { return stopping_ || walPastLimit_.load(); });
        walPastLimit_ = false;
        const bool written = written_.exchange(false);
        idleRounds = written ? 0 : idleRounds + 1;
        if (!written && !(emptyWhenIdle_ && idleRounds >= kIdleRoundsBeforeEmptying)) continue;
        lock.unlock();
        try {
            if (written)
                Checkpoint(*connection);
            else
                EmptyIdleWal(*connection);
        } catch (const StorageError&) {
            written_ = true;  // busy or failing now: try again on the next round
        }
        lock.lock();
    }
}

void SqliteStorage::Checkpoint(SqliteConnection& connection) {
    struct WalState {
        std::int64_t frames = 0;  // in the WAL
        std::int64_t copied = 0;  // of them, into the database
    };
    // A passive round copies what it can without blocking readers or the writer; the
    // database file is synced after it, beside the writer too. SQLite syncs that file only
    // when a checkpoint copies the whole WAL, which under steady writes is only the RESTART
    // below: left to it, the sync of every page copied since the WAL was last started over
    // held the writer 20-30 ms at 1M posts, where the last few rounds' pages take 1-2 ms.
    auto passive = [&connection] {
        WalState state;
        {
            // Columns: busy, frames in the WAL, frames copied into the database.
            auto query = connection.Query("PRAGMA wal_checkpoint(PASSIVE)");
            if (query.Step()) state = {query.Int64(1), query.Int64(2)};
        }
        if (state.copied > 0) connection.SyncDatabaseFile();
        return state;
    };
    WalState state = passive();
    const std::int64_t limit = WalLimitNow();
    walLimit_ = limit;
    if (state.frames * pageSize_ < limit) return;
    // Past the limit the WAL must be started over, which needs a moment without a writer.
    // The copying is done beside the writer first: each further passive round copies only
    // what was written during the one before, so the writer is held only for the last few
    // pages and the two syncs.
    for (int round = 0; round < kCatchUpRounds; ++round) {
        const WalState next = passive();
        const bool caughtUp = next.frames - state.frames < kFramesLeftToHoldFor;
        state = next;
        if (caughtUp) break;
    }
    // No write may start meanwhile; readers of older snapshots are waited for (busy timeout).
    std::lock_guard writer(writerMutex_);
    if (limit != sizeLimitSet_) {
        // Where the WAL is cut back to when the next write starts it over.
        const std::string sizeLimit = "PRAGMA journal_size_limit = " + std::to_string(limit) + ";";
        writer_->RunScript(sizeLimit);
        connection.RunScript(sizeLimit);
        sizeLimitSet_ = limit;
    }
    auto restart = connection.Query("PRAGMA wal_checkpoint(RESTART)");
    if (restart.Step() && restart.Int64(0) != 0) {
        written_ = true;  // a reader held on: next round
        return;
    }
    // The next write starts the WAL over and cuts the file back to the limit; should none
    // come, the file is emptied once writes have paused.
    emptyWhenIdle_ = true;
}

std::int64_t SqliteStorage::WalLimitNow() const {
    const auto folder = file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path();
    std::error_code error;
    const auto space = std::filesystem::space(folder, error);
    if (error) return walLimitBytes_;  // the folder's own trouble shows in WriteProblem()
    const auto walSize = std::filesystem::file_size(file_.string() + "-wal", error);
    return WalLimitForDisk(walLimitBytes_, space.available, error ? 0 : walSize);
}

void SqliteStorage::EmptyIdleWal(SqliteConnection& connection) {
    std::lock_guard writer(writerMutex_);
    auto truncate = connection.Query("PRAGMA wal_checkpoint(TRUNCATE)");
    if (truncate.Step() && truncate.Int64(0) == 0) emptyWhenIdle_ = false;  // else: next round
}

UserKey SqliteStorage::AddUser(std::string_view tokenDigest, std::int64_t now) {
    WriterLock lock(*this);
    writer_->Query("INSERT INTO users (token_digest, created_at) VALUES (?1, ?2)")
        .BindBlob(1, tokenDigest)
        .Bind(2, now)
        .Run();
    return writer_->LastInsertId();
}

std::optional<UserKey> SqliteStorage::FindUser(std::string_view tokenDigest) {
    ReaderLease reader(*this);
    auto query = reader->Query("SELECT id FROM users WHERE token_digest = ?1");
    query.BindBlob(1, tokenDigest);
    if (!query.Step()) return std::nullopt;
    return query.Int64(0);
}

std::vector<CatalogueItem> SqliteStorage::Catalogue() {
    ReaderLease reader(*this);
    auto query = reader->Query("SELECT slot, price, status FROM catalogue ORDER BY slot");
    std::vector<CatalogueItem> items;
    items.reserve(kCatalogueSize);
    while (query.Step()) {
        items.push_back({static_cast<int>(query.Int64(0)), query.Int64(1), static_cast<int>(query.Int64(2))});
    }
    return items;
}

std::int64_t SqliteStorage::CatalogueVersion() {
    ReaderLease reader(*this);
    auto query = reader->Query("SELECT version FROM catalogue_version WHERE id = 1");
    if (!query.Step()) throw StorageError("SQLite: the catalogue version row is missing");
    return query.Int64(0);
}

bool SqliteStorage::SeedCatalogue(const std::vector<CatalogueItem>& items) {
    WriterLock lock(*this);
    SqliteTransaction transaction(*writer_);
    {
        auto count = writer_->Query("SELECT COUNT(*) FROM catalogue");
        if (count.Step() && count.Int64(0) > 0) return false;
    }
    for (const CatalogueItem& item : items) {
        writer_->Query("INSERT INTO catalogue (slot, price, status) VALUES (?1, ?2, ?3)")
            .Bind(1, item.slot)
            .Bind(2, item.price)
            .Bind(3, item.status)
            .Run();
    }
    transaction.Commit();
    return true;
}

bool SqliteStorage::UpdateItem(int slot, std::optional<std::int64_t> price, std::optional<int> status) {
    WriterLock lock(*this);
    auto query = writer_->Query(
        "UPDATE catalogue SET price = COALESCE(?2, price), status = COALESCE(?3, status) WHERE slot = ?1");
    query.Bind(1, slot);
    if (price) query.Bind(2, *price);
    if (status) query.Bind(3, *status);
    query.Run();
    return writer_->Changes() > 0;
}

std::optional<Coupon> SqliteStorage::FindActiveCoupon(std::string_view code) {
    ReaderLease reader(*this);
    // Text comparison is byte for byte (BINARY collation): no case folding, no trimming.
    auto query = reader->Query("SELECT code, percent FROM coupons WHERE code = ?1 AND active = 1");
    query.Bind(1, code);
    if (!query.Step()) return std::nullopt;
    return Coupon{query.Text(0), query.Double(1), true};
}

void SqliteStorage::PutCoupon(std::string_view code, double percent) {
    WriterLock lock(*this);
    writer_
        ->Query(
            "INSERT INTO coupons (code, percent, active) VALUES (?1, ?2, 1) "
            "ON CONFLICT (code) DO UPDATE SET percent = excluded.percent, active = 1")
        .Bind(1, code)
        .Bind(2, percent)
        .Run();
}

bool SqliteStorage::DisableCoupon(std::string_view code) {
    WriterLock lock(*this);
    writer_->Query("UPDATE coupons SET active = 0 WHERE code = ?1").Bind(1, code).Run();
    return writer_->Changes() > 0;
}

std::vector<Coupon> SqliteStorage::Coupons() {
    ReaderLease reader(*this);
    auto query = reader->Query("SELECT code, percent, active FROM coupons ORDER BY code");
    std::vector<Coupon> coupons;
    while (query.Step()) coupons.push_back({query.Text(0), query.Double(1), query.Int64(2) != 0});
    return coupons;
}

PostId SqliteStorage::AddPost(UserKey owner, std::string_view picture, std::int64_t now) {
    WriterLock lock(*this);
    return InsertWithRandomId([&](std::int64_t id) {
        writer_
            ->Query(
                "INSERT INTO posts (id, owner, picture, created_at, seq)"
                " VALUES (?1, ?2, ?3, ?4, (SELECT COALESCE(MAX(seq), 0) + 1 FROM posts))")
            .Bind(1, id)
            .Bind(2, owner)
            .Bind(3, picture)
            .Bind(4, now)
            .Run();
    });
}

std::vector<WallPostView> SqliteStorage::Posts(std::optional<UserKey> viewer, std::size_t newest) {
    return NewestPosts(viewer, newest).Views();
}

WallPage SqliteStorage::NewestPosts(std::optional<UserKey> viewer, std::size_t newest) {
    ReaderLease reader(*this);
    return reader.NewestPosts().Read(reader.Connection(), viewer, newest);
}

std::vector<WallPostRecord> SqliteStorage::PostRecords() {
    ReaderLease reader(*this);
    auto query = reader->Query(
        "SELECT p.id, p.owner, p.picture, p.created_at, p.like_count FROM posts p ORDER BY p.seq DESC");
    std::vector<WallPostRecord> posts;
    while (query.Step()) {
        posts.push_back({query.Int64(0), query.Int64(1), query.Text(2), query.Int64(3), query.Int64(4)});
    }
    return posts;
}

std::optional<std::string> SqliteStorage::RemovePost(PostId id) {
    WriterLock lock(*this);
    SqliteTransaction transaction(*writer_);
    std::string picture;
    {
        auto query = writer_->Query("SELECT picture FROM posts WHERE id = ?1");
        query.Bind(1, id);
        if (!query.Step()) return std::nullopt;
        picture = query.Text(0);
    }
    writer_->Query("DELETE FROM posts WHERE id = ?1").Bind(1, id).Run();  // likes go with it
    transaction.Commit();
    return picture;
}

std::optional<std::int64_t> SqliteStorage::ApplyLike(const LikeChange& change) {
    std::int64_t count = 0;
    {
        auto post = writer_->Query("SELECT like_count FROM posts WHERE id = ?1");
        post.Bind(1, change.post);
        if (!post.Step()) return std::nullopt;
        count = post.Int64(0);
    }
    if (change.like) {
        writer_->Query("INSERT OR IGNORE INTO likes (post_id, user_id) VALUES (?1, ?2)")
            .Bind(1, change.post)
            .Bind(2, change.user)
            .Run();
    } else {
        writer_->Query("DELETE FROM likes WHERE post_id = ?1 AND user_id = ?2")
            .Bind(1, change.post)
            .Bind(2, change.user)
            .Run();
    }
    // Only a like that was not there yet, or one that was taken back, moves the count.
    if (writer_->Changes() == 0) return count;
    const std::int64_t step = change.like ? 1 : -1;
    writer_->Query("UPDATE posts SET like_count = like_count + ?2 WHERE id = ?1").Bind(1, change.post).Bind(2, step).Run();
    return count + step;
}

std::optional<std::int64_t> SqliteStorage::SetLike(UserKey user, PostId post, bool like) {
    WriterLock lock(*this);
    SqliteTransaction transaction(*writer_);
    const auto count = ApplyLike({user, post, like});
    transaction.Commit();
    return count;
}

std::vector<LikeOutcome> SqliteStorage::SetLikes(std::span<const LikeChange> changes) {
    {
        WriterLock lock(*this);
        try {
            std::vector<LikeOutcome> outcomes(changes.size());
            SqliteTransaction transaction(*writer_);
            for (std::size_t i = 0; i < changes.size(); ++i) outcomes[i].count = ApplyLike(changes[i]);
            transaction.Commit();
            return outcomes;
        } catch (const StorageError&) {
            // Rolled back whole; below each change gets a transaction of its own, so only a
            // change that fails by itself reports the failure.
        }
    }
    return SetLikesOneByOne(*this, changes);
}

std::int64_t SqliteStorage::AddPurchase(UserKey user, int slot, std::string_view couponCode, std::int64_t now,
                                        const PurchaseCheck& check) {
    WriterLock lock(*this);
    return InsertWithRandomId([&](std::int64_t id) {
        auto query = writer_->Query(
            "INSERT INTO purchases (id, user_id, slot, coupon_code, created_at, seq, listed_price, on_offer,"
            " coupon_check, coupon_percent, coupon_cut)"
            " VALUES (?1, ?2, ?3, ?4, ?5, (SELECT COALESCE(MAX(seq), 0) + 1 FROM purchases), ?6, ?7, ?8, ?9, ?10)");
        query.Bind(1, id).Bind(2, user).Bind(3, slot).Bind(4, couponCode).Bind(5, now);
        query.Bind(6, check.listedPrice).Bind(7, check.onOffer ? 1 : 0).Bind(8, CouponCheckName(check.coupon));
        if (check.coupon == CouponCheck::Valid) query.Bind(9, check.couponPercent);
        query.Bind(10, check.couponCut ? 1 : 0);
        query.Run();
    });
}

std::vector<Purchase> SqliteStorage::Purchases() {
    ReaderLease reader(*this);
    auto query = reader->Query(
        "SELECT id, user_id, slot, coupon_code, created_at, listed_price, on_offer, coupon_check,"
        " coupon_percent, coupon_cut FROM purchases ORDER BY seq");
    std::vector<Purchase> purchases;
    while (query.Step()) {
        Purchase purchase{query.Int64(0), query.Int64(1), static_cast<int>(query.Int64(2)), query.Text(3),
                          query.Int64(4), {}};
        PurchaseCheck& check = purchase.check;
        check.coupon = CouponCheckFromName(query.Text(7));
        if (check.coupon != CouponCheck::Unchecked) {
            check.listedPrice = query.Int64(5);
            check.onOffer = query.Int64(6) != 0;
        }
        if (!query.IsNull(8)) check.couponPercent = query.Double(8);
        check.couponCut = query.Int64(9) != 0;
        purchases.push_back(std::move(purchase));
    }
    return purchases;
}

std::optional<std::string> SqliteStorage::WriteProblem() {
    return FolderWriteProblem(file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path(),
                              "the database's folder");
}

std::int64_t SqliteStorage::InsertWithRandomId(const std::function<void(std::int64_t)>& insert) {
    // Two random ids meet about once in 2^26 of them: a taken one is drawn again.
    for (int attempt = 1;; ++attempt) {
        const std::int64_t id = RandomPublicId();
        try {
            insert(id);
            return id;
        } catch (const StorageError&) {
            if (attempt == 3) throw;
        }
    }
}

}  // namespace server
