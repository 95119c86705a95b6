#pragma once
// Storage in one SQLite file. Writes go through a single writer connection behind a
// mutex (several writer connections starve each other into SQLITE_BUSY); reads use a
// pool of reader connections, which WAL lets run alongside the writer. WAL checkpoints
// (the only step that waits for the disk with synchronous=NORMAL) run on a background
// thread, so no request waits for one. A passive checkpoint cannot start the WAL over while
// readers keep using it, so under a steady load it would grow without end: once it passes
// the size limit, further passive rounds copy what was written meanwhile, and then the
// checkpoint holds the writer back for one RESTART checkpoint, which copies the last few
// pages, waits for the readers of older snapshots and lets the next write start the WAL
// over (cut back to the limit). Emptying the file instead (TRUNCATE) held the writer back
// ten times as long for nothing: the next writes only grow it again. The database file is
// synced after every passive round, so that the restart's own sync has only the last few
// pages to write. The limit is capped by the free space of the database's folder.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/settings.h"
#include "server/sqlite_newest_posts.h"
#include "server/storage.h"

struct sqlite3;  // sqlite3.h

namespace server {

class SqliteConnection;

// The WAL's size limit on a disk with `availableBytes` free beside a WAL file of `walBytes`:
// the configured limit, but no more than a quarter of what the WAL could grow into (the free
// space and its own file), so that a small disk or tmpfs keeps a small WAL and a large limit
// never fills the disk. Never below kSmallestWalLimitBytes (unless configured so): a smaller
// WAL would be started over every few hundred writes for a few kilobytes of disk.
inline constexpr std::int64_t kSmallestWalLimitBytes = 1 << 20;
std::int64_t WalLimitForDisk(std::int64_t configured, std::uintmax_t availableBytes, std::uintmax_t walBytes);

class SqliteStorage final : public Storage {
  public:
    // Opens or creates the file and applies any missing schema migrations.
    static constexpr std::int64_t kDefaultWalLimitBytes = kDefaultWalLimitMib << 20;
    static constexpr int kDefaultBusyTimeoutMs = 5000;
    explicit SqliteStorage(const std::filesystem::path& file, int busyTimeoutMs = kDefaultBusyTimeoutMs,
                           std::int64_t walLimitBytes = kDefaultWalLimitBytes);
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

    int SchemaVersion() const { return schemaVersion_; }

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
    // The kept snapshot of the reader connection it is read on (SqliteNewestPosts).
    WallPage NewestPosts(std::optional<UserKey> viewer, std::size_t newest) override;
    std::vector<WallPostRecord> PostRecords() override;
    std::optional<std::string> RemovePost(PostId id) override;

    std::optional<std::int64_t> SetLike(UserKey user, PostId post, bool like) override;
    // One write transaction (one WAL commit) for the whole batch.
    std::vector<LikeOutcome> SetLikes(std::span<const LikeChange> changes) override;

    std::int64_t AddPurchase(UserKey user, int slot, std::string_view couponCode, std::int64_t now,
                             const PurchaseCheck& check) override;
    std::vector<Purchase> Purchases() override;
    std::optional<std::string> WriteProblem() override;

  private:
    class ReaderLease;
    // A reader connection and the wall's newest posts as it last read them.
    struct Reader {
        std::unique_ptr<SqliteConnection> connection;
        SqliteNewestPosts newestPosts;
    };
    class WriterLock;

    // One like or unlike inside an open write transaction, holding the writer.
    std::optional<std::int64_t> ApplyLike(const LikeChange& change);
    // Runs the insert with a fresh random id, again with another when that one is taken;
    // gives the id. Holding the writer.
    std::int64_t InsertWithRandomId(const std::function<void(std::int64_t)>& insert);
    // Passive rounds past the WAL's limit before the writer is held for the restart, ending
    // early once a round had fewer new frames than this to copy.
    static constexpr int kCatchUpRounds = 4;
    // Between rounds. Each round's sync writes out the database pages copied since the one
    // before, and the writer is slowed while they are written, the more the longer they
    // piled up: at 1M posts the likes' p99 was 4.5 ms with 250 ms rounds, 3.4 ms with 50 ms
    // and 2.4 ms with no checkpoints at all.
    static constexpr std::chrono::milliseconds kRoundPeriod{50};
    // Writes have paused once this many rounds (250 ms) went by without one.
    static constexpr int kIdleRoundsBeforeEmptying = 5;
    static constexpr std::int64_t kFramesLeftToHoldFor = 256;

    // SQLite's WAL hook on the writer: wakes the checkpoint thread when a commit has taken
    // the WAL past the limit.
    static int AfterCommit(void* storage, sqlite3* db, const char* name, int frames);
    void RunCheckpoints(std::unique_ptr<SqliteConnection> connection);
    // The limit for the disk as it is now (WalLimitForDisk), looked at each round.
    std::int64_t WalLimitNow() const;
    void Checkpoint(SqliteConnection& connection);
    // A TRUNCATE checkpoint once writes have paused after a restart: nothing is waiting for
    // the writer then, and the file left at its largest size is emptied.
    void EmptyIdleWal(SqliteConnection& connection);

    std::filesystem::path file_;
    int busyTimeoutMs_;
    std::int64_t walLimitBytes_;
    int schemaVersion_ = 0;

    std::mutex writerMutex_;
    std::unique_ptr<SqliteConnection> writer_;

    std::mutex readersMutex_;
    std::vector<std::unique_ptr<Reader>> idleReaders_;

    std::atomic<bool> written_{false};  // since the last checkpoint
    std::int64_t pageSize_ = 4096;
    std::atomic<std::int64_t> walLimit_{0};  // WalLimitNow() as last looked at
    std::atomic<bool> walPastLimit_{false};  // since the last round began
    bool emptyWhenIdle_ = false;  // the checkpoint thread's own
    std::int64_t sizeLimitSet_ = 0;  // journal_size_limit of the connections; set holding the writer
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool stopping_ = false;
    std::thread checkpointer_;  // joined by the destructor, before the connections close
};

}  // namespace server
