#pragma once
// The endpoints' logic, free of HTTP: decoded form fields in, a JSON answer out. The
// HTTP front end (http_server.h) only decodes requests and sends these answers, so tests
// call this class directly.
//
// Every endpoint that takes "user_id" answers a failure and writes nothing when the id
// is empty or unknown. A handler may throw (storage or disk failure); the front end turns
// that into InternalError().

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "server/answer.h"
#include "server/catalogue_cache.h"
#include "server/form.h"
#include "server/png_check.h"
#include "server/rate_limiter.h"
#include "server/storage.h"
#include "server/upload_limiter.h"

namespace server {

class MediaStore;

// The path under which pictures are served; the front end routes it to the media folder.
inline constexpr std::string_view kMediaPath = "/tullo/media/";
inline constexpr std::string_view kApiPath = "/tullo/api/";

// Longest coupon code taken by couponValidate and productPurchase (and by `coupon add`):
// players type codes by hand, and a purchase stores the code it carries.
inline constexpr std::size_t kMaxCouponCodeBytes = 256;

struct ApiSettings {
    // Absolute address of this server as clients reach it, without a trailing slash
    // (for example https://tullo.example.org); picture addresses start with it.
    std::string publicUrl = "http://127.0.0.1:8080";
    std::uint64_t maxUploadBytes = 10'000'000;  // 10 MB
    // Accepted wall posts per user in any 60 s, in this process; 0: no limit.
    std::size_t maxPostsPerMinute = 10;
    // Limits per client address (an IPv6 client by its /64) and per user, each a rate per
    // minute with bursts up to it, in this process; 0: no limit. Ids are free, so limits
    // per user alone do not hold back a client that asks for a new id each time.
    std::size_t newIdsPerMinutePerAddress = 0;
    std::size_t postsPerMinutePerAddress = 0;
    std::size_t couponChecksPerMinutePerUser = 0;
    std::size_t couponChecksPerMinutePerAddress = 0;
    MonotonicClock clock;  // for these limits; empty: steady_clock (tests set their own)
    PngLimits pngLimits;
    // getWallPost answers the newest this many posts, newest first: the answer's size and
    // cost stay the same however long the wall grows.
    std::size_t wallPosts = 500;
    // How long /healthz reports a storage failure that a request met.
    std::chrono::milliseconds storageFailureShown{10'000};
    // How long the encoded catalogue is served before the database's catalogue version is
    // read again: a change by an admin command or another server shows within this time.
    std::chrono::milliseconds catalogueCheckInterval{100};
};

// A like or unlike that passed the endpoint's checks and waits to be stored.
struct LikeRequest {
    LikeChange change;
    std::string userId;  // as the client sent it, echoed in the answer
};

class Api {
  public:
    Api(Storage& storage, MediaStore& media, ApiSettings settings);

    // Only before the server starts serving (it is fixed once the port is known).
    void SetPublicUrl(std::string publicUrl);

    // `client`: the client's address (client_address.h) for the limits per address; empty:
    // no such limit applies (direct calls by tests and tools).
    Answer GenerateId(std::string_view client = {});
    Answer GetWallPost(const Form& form);
    Answer GetClothes();
    // The body of GetClothes' answer (status 200, application/json), shared, not copied.
    std::shared_ptr<const std::string> GetClothesBody() { return catalogue_.Body(); }
    Answer WallPostLikeDislike(const Form& form);
    // The same endpoint in two steps, so that a front end can store many likes in one
    // commit (LikeBatcher): CheckLike gives the failure answer, or the change to store;
    // LikeAnswer the answer once the change is stored (an outcome that failed is the
    // caller's to answer as an internal error).
    std::variant<Answer, LikeRequest> CheckLike(const Form& form);
    static Answer LikeAnswer(const LikeRequest& request, const LikeOutcome& outcome);
    Storage& LikeStorage() { return storage_; }
    // `picture`: the bytes of the "post_image" file part, if the request had one.
    Answer AddWallPost(const Form& form, std::optional<std::string_view> picture, std::string_view client = {});
    Answer CouponValidate(const Form& form, std::string_view client = {});
    Answer ProductPurchase(const Form& form);

    // For GET /healthz: 200 "ok" when the storage answers and holds the catalogue and writes
    // can succeed: the picture folder is there and writable, its disk and the database's
    // have room, and no storage failure was seen lately (storageFailureShown). Otherwise 503 naming
    // what is wrong (for the operator; it holds paths but nothing from clients).
    Answer Health();
    // A request failed in the storage or the picture folder; /healthz reports it for a while.
    void NoteStorageFailure();

    std::string PictureUrl(std::string_view pictureName) const;

  private:
    std::optional<UserKey> FindUser(const Form& form);

    Storage& storage_;
    MediaStore& media_;
    ApiSettings settings_;
    UploadLimiter uploads_;
    RateLimiter newIdsByAddress_;
    RateLimiter postsByAddress_;
    RateLimiter couponsByUser_;
    RateLimiter couponsByAddress_;

    CatalogueCache catalogue_;  // the encoded getClothes answer
    std::atomic<std::int64_t> lastStorageFailure_{0};  // steady_clock ticks; 0: none yet
};

}  // namespace server
