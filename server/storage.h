#pragma once
// The server's storage, behind one small interface so that SQLite (the default) and a
// PostgreSQL form can serve the same endpoints. Every operation is one atomic unit:
// it either happens whole or throws StorageError and changes nothing.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// A storage failure (I/O, a corrupt file, a schema newer than this program). The text
// names the operation and the cause; it never holds values sent by clients.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The catalogue has exactly this many items, one per slot 0..34.
inline constexpr int kCatalogueSize = 35;
inline constexpr std::size_t kEveryPost = static_cast<std::size_t>(INT64_MAX);

// A user's internal number. Clients never see it; they present their secret id, which the
// storage only knows as a digest (see user_token.h).
using UserKey = std::int64_t;
using PostId = std::int64_t;

struct CatalogueItem {
    int slot = 0;
    std::int64_t price = 0;
    int status = 0;  // 1: on offer, 0: not on offer

    bool operator==(const CatalogueItem&) const = default;
};

struct Coupon {
    std::string code;
    double percent = 0;
    bool active = false;
};

// One wall post as one user sees it.
struct WallPostView {
    PostId id = 0;
    std::string picture;  // file name in the media folder
    bool likedByViewer = false;
    std::int64_t likeCount = 0;
};

// The API's encoded text of a snapshot's posts (wall_text.h).
struct WallText;

// The newest posts of the wall as one read saw them (flags all false), never changed once
// made: a storage that keeps them hands the same snapshot to every answer until the wall
// changes, so whatever is derived from it (its text) is derived once.
struct WallSnapshot {
    std::vector<WallPostView> posts;
    // The API's text of these posts, made by the first answer that needs it.
    mutable std::mutex textMutex;
    mutable std::shared_ptr<const WallText> text;
};

// The wall as one viewer sees it: the snapshot and, in ascending order, the indexes of
// its posts that the viewer likes, both from the same state of the database.
struct WallPage {
    std::shared_ptr<const WallSnapshot> snapshot;
    std::vector<std::size_t> liked;

    // The posts with the viewer's flags set.
    std::vector<WallPostView> Views() const;
};

// The page of a list of posts read with their flags: a snapshot of its own.
WallPage PageOf(std::vector<WallPostView> posts);

// One wall post as the administrator sees it.
struct WallPostRecord {
    PostId id = 0;
    UserKey owner = 0;
    std::string picture;
    std::int64_t createdAt = 0;  // Unix seconds
    std::int64_t likeCount = 0;
};

// One like or unlike, as one entry of a batch (Storage::SetLikes).
struct LikeChange {
    UserKey user = 0;
    PostId post = 0;
    bool like = false;
};

// What became of one change of a batch: applied (the post's count after it), no such post
// (no count), or failed (the error's text; the change was not applied).
struct LikeOutcome {
    std::optional<std::int64_t> count;
    std::string error;

    bool Failed() const { return !error.empty(); }
};

// What a purchase report was checked against when it arrived. The client reports every
// purchase it made with coins, whatever the backend's catalogue or coupons said, so the
// record keeps the report and says how it compares.
enum class CouponCheck {
    None,     // no code sent
    Valid,    // an active coupon: `couponPercent` its discount then
    Invalid,  // unknown, disabled, or longer than any code
    Unchecked,  // recorded before reports were checked (listed price and offer unknown too)
};

// The stored names of the coupon checks, and back (Unchecked for any other text).
std::string_view CouponCheckName(CouponCheck check);
CouponCheck CouponCheckFromName(std::string_view name);

struct PurchaseCheck {
    std::int64_t listedPrice = 0;  // the slot's price in the catalogue then
    bool onOffer = false;          // the slot's status then was 1
    CouponCheck coupon = CouponCheck::None;
    double couponPercent = 0;
    bool couponCut = false;  // the code sent was longer than kept; couponCode is its start

    bool operator==(const PurchaseCheck&) const = default;
};

struct Purchase {
    std::int64_t id = 0;  // random (RandomPublicId), so it reveals no count of purchases
    UserKey user = 0;
    int slot = 0;
    std::string couponCode;  // as the client sent it (cut when over-long), possibly empty
    std::int64_t createdAt = 0;
    PurchaseCheck check;
};

class Storage {
  public:
    virtual ~Storage() = default;

    // Users, known by the digest of their secret id. AddUser fails (StorageError) on a
    // digest that is already taken, which with 128 random bits does not happen in practice.
    virtual UserKey AddUser(std::string_view tokenDigest, std::int64_t now) = 0;
    virtual std::optional<UserKey> FindUser(std::string_view tokenDigest) = 0;

    // The catalogue in slot order. SeedCatalogue writes the items only while the catalogue
    // is empty and reports whether it did.
    virtual std::vector<CatalogueItem> Catalogue() = 0;
    virtual bool SeedCatalogue(const std::vector<CatalogueItem>& items) = 0;
    // Changes the given fields of one slot; false when the slot does not exist.
    virtual bool UpdateItem(int slot, std::optional<std::int64_t> price, std::optional<int> status) = 0;
    // A number that the database changes with every change of the catalogue, whichever
    // process makes it (triggers on the table), so a cached catalogue can be checked with
    // one small read. Read it before the catalogue: a change in between then shows as a
    // new version on the next check instead of being missed.
    virtual std::int64_t CatalogueVersion() = 0;

    // Coupons. PutCoupon adds a code or replaces its percent and makes it active again.
    virtual std::optional<Coupon> FindActiveCoupon(std::string_view code) = 0;
    virtual void PutCoupon(std::string_view code, double percent) = 0;
    virtual bool DisableCoupon(std::string_view code) = 0;  // false: no such code
    virtual std::vector<Coupon> Coupons() = 0;

    // Wall posts, newest first. Post ids are random (RandomPublicId), so they reveal no
    // count of posts; the order is kept by a sequence of its own. Each post keeps its like
    // count, changed in the transaction of each like, so reading the wall counts nothing.
    virtual PostId AddPost(UserKey owner, std::string_view picture, std::int64_t now) = 0;
    // At most the `newest` newest posts.
    virtual std::vector<WallPostView> Posts(std::optional<UserKey> viewer,
                                            std::size_t newest = kEveryPost) = 0;
    // The same as a page, for the wall's answer. A storage that keeps the newest posts gives
    // the same snapshot for as long as nothing changed; this default reads Posts afresh.
    virtual WallPage NewestPosts(std::optional<UserKey> viewer, std::size_t newest) {
        return PageOf(Posts(viewer, newest));
    }
    virtual std::vector<WallPostRecord> PostRecords() = 0;
    // Removes the post and its likes; gives the picture's file name, or nothing when no
    // such post exists.
    virtual std::optional<std::string> RemovePost(PostId id) = 0;

    // Sets whether this user likes the post (at most one like per user and post) and gives
    // the post's like count after the change; nothing when no such post exists.
    virtual std::optional<std::int64_t> SetLike(UserKey user, PostId post, bool like) = 0;
    // The changes applied in order, as SetLike one after another would, but committed
    // together (one commit for the batch). Outcome i belongs to change i and counts are
    // those just after that change. A change that fails does not fail the others: when the
    // batch cannot be committed whole, each change is applied again in a transaction of its
    // own and only those that fail on their own report an error. Nothing is acknowledged
    // before its transaction has committed. This default applies them one by one.
    virtual std::vector<LikeOutcome> SetLikes(std::span<const LikeChange> changes);

    // Why writes cannot succeed now (for /healthz), or nothing: the database's disk is full
    // or its folder read-only. Storages that cannot tell give nothing.
    virtual std::optional<std::string> WriteProblem() { return std::nullopt; }

    virtual std::int64_t AddPurchase(UserKey user, int slot, std::string_view couponCode, std::int64_t now,
                                     const PurchaseCheck& check = {}) = 0;
    virtual std::vector<Purchase> Purchases() = 0;
};

// Each change in a transaction of its own (SetLike), each failure caught on its own.
std::vector<LikeOutcome> SetLikesOneByOne(Storage& storage, std::span<const LikeChange> changes);

}  // namespace server
