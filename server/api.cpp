/*
 * Turns decoded form fields into answers: checks and limits come first, writes to the storage or
 * picture folder last. Refusals return early as Failure answers, while exceptions from the storage
 * or picture folder pass on to the caller. The wall and the catalogue skip the usual JSON building
 * per request and are answered from prepared text. Between requests the class keeps the limiters,
 * the encoded catalogue and the time of the last storage failure, which NoteStorageFailure sets
 * and Health reads.
 */
#include "server/api.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "server/client_address.h"
#include "server/media_store.h"
#include "server/user_token.h"
#include "server/wall_text.h"

namespace server {

namespace {

constexpr std::string_view kUnknownUser =
    "unknown user_id: send the id that generateId gave this client (ask generateId for one if it has none)";

std::string CouponTooLong() {
    return "coupon_code is longer than " + std::to_string(kMaxCouponCodeBytes) +
           " bytes, longer than any coupon; send the code as the player typed it";
}

// System time, for the creation times that are stored. Health measures its interval with
// steady_clock instead, because the system clock can be set back.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A whole number written as plain decimal digits (no sign, no spaces), within [0, max].
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t max) {
    // Eighteen digits stay below 10^18, well inside the int64 range, so text of an accepted length
    // cannot overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so "12x" is caught by `end`. It
    // accepts a minus sign, so "-0" needs the test of the first character.
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '-' || value > max) {
        return std::nullopt;
    }
    return value;
}

// The longest start of `text` within `maxBytes` that does not cut a UTF-8 character.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte left out; while it is a continuation byte, cutting there would
    // split a character. For the bytes 61 C3 A9 and maxBytes 2, text[2] is A9, so end moves back
    // to 1 and only 61 remains. The early return above ensures that text[maxBytes] exists.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A whole percent is written without a fraction ("15", not "15.0").
Json PercentJson(double percent) {
    // The bound keeps the cast within int64 and exact. NaN fails the equality and infinity the
    // bound, so neither reaches the cast.
    if (std::floor(percent) == percent && std::fabs(percent) < 1e15)
        return static_cast<std::int64_t>(percent);
    return percent;
}

// The address limit's refusal, when the client's address is known and over it.
std::optional<RateLimiter::Refusal> TakeByAddress(RateLimiter& limiter, std::string_view client) {
    if (client.empty()) return std::nullopt;
    return limiter.Take(AddressKey(client));
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// settings_ must stay declared before the limiters and the cache, which read it after the
// parameter has been moved from.
Api::Api(Storage& storage, MediaStore& media, ApiSettings settings)
    : storage_(storage),
      media_(media),
      settings_(std::move(settings)),
      uploads_(settings_.maxPostsPerMinute, settings_.clock),
      newIdsByAddress_(settings_.newIdsPerMinutePerAddress, settings_.clock),
      postsByAddress_(settings_.postsPerMinutePerAddress, settings_.clock),
      couponsByUser_(settings_.couponChecksPerMinutePerUser, settings_.clock),
      couponsByAddress_(settings_.couponChecksPerMinutePerAddress, settings_.clock),
      catalogue_(storage_, settings_.catalogueCheckInterval, [](const std::vector<CatalogueItem>& catalogue) {
          // Encodes the complete answer body, not just the items, so the cached text can be sent
          // as it stands.
          Json items = Json::array();
          for (const CatalogueItem& item : catalogue) {
              items.push_back(Json{{"cloth_id", item.slot}, {"price", item.price}, {"status", item.status}});
          }
          return Success("catalogue in slot order", items).body;
      }) {}

// PictureUrl reads this string without a lock, so changing it while another thread handles a
// request would be a data race.
void Api::SetPublicUrl(std::string publicUrl) {
    settings_.publicUrl = std::move(publicUrl);
}

std::string Api::PictureUrl(std::string_view pictureName) const {
    // kMediaPath begins and ends with a slash, so publicUrl must not end in one. An empty name
    // gives the bare prefix, which GetWallPost uses.
    std::string url = settings_.publicUrl;
    url += kMediaPath;
    url += pictureName;
    return url;
}

// An id without a digest is refused before the storage is asked. Otherwise the lookup is by
// digest, the same form in which GenerateId adds the user.
std::optional<UserKey> Api::FindUser(const Form& form) {
    const auto digest = UserIdDigest(form.GetOrEmpty("user_id"));
    if (!digest) return std::nullopt;
    return storage_.FindUser(*digest);
}

Answer Api::GenerateId(std::string_view client) {
    if (const auto refusal = TakeByAddress(newIdsByAddress_, client)) {
        return Failure(429, "this address has asked for " + std::to_string(newIdsByAddress_.PerMinute()) +
                                " new user ids in the last minute, the most allowed; keep the id you have, or " +
                                RetryText(*refusal));
    }
    std::string userId = NewUserId();
    // Only the digest goes to the storage, so this answer is the one place where the plain id is
    // given out. The dereference relies on NewUserId making ids that UserIdDigest accepts.
    storage_.AddUser(*UserIdDigest(userId), Now());
    return Success("new user id created; keep it, it is this user's only login", Json{{"user_id", userId}});
}

Answer Api::GetWallPost(const Form& form) {
    const auto user = FindUser(form);
    // An unknown user still sees the wall (it is public), only without any like of its own.
    const WallPage page = storage_.NewestPosts(user, settings_.wallPosts);
    // Written from the posts' kept text, with this viewer's flags set: the wall is the largest
    // and most asked-for answer. The same bytes as Success/Failure with the posts as their
    // result.
    static const std::string knownHead = "{\"status\":1,\"message\":" +
                                         DumpJson(Json("wall posts, newest first")) + ",\"result\":[";
    // Both heads are static, so their messages are escaped once, on the first call. Their key
    // order and spacing repeat what Make and DumpJson produce, so a change there must be made here
    // too.
    static const std::string unknownHead = "{\"status\":0,\"message\":" + DumpJson(Json(kUnknownUser)) +
                                           ",\"result\":[";
    const auto text = TextOf(*page.snapshot, PictureUrl(""));
    // Status and head hang on the same test, which keeps flag 1 with 200 and flag 0 with 403.
    return Answer{user ? 200 : 403, "application/json", WallBody(user ? knownHead : unknownHead, page, *text)};
}

Answer Api::GetClothes() {
    return Answer{200, "application/json", *catalogue_.Body()};
}

// The first failed check decides the answer, in the order user, post id, like value. Whether the
// post exists is not checked here; that shows when the change is stored, and LikeAnswer then gives
// the 404.
std::variant<Answer, LikeRequest> Api::CheckLike(const Form& form) {
    const std::string_view userId = form.GetOrEmpty("user_id");
    Json result = Json{{"user_id", userId}};
    const auto user = FindUser(form);
    if (!user) return Failure(403, kUnknownUser, result);
    const auto post = ParseDecimal(form.GetOrEmpty("wall_post_id"), INT64_MAX);
    if (!post) return Failure(400, "wall_post_id must be the id of a post from getWallPost", result);
    const std::string_view likeText = form.GetOrEmpty("like_dislike");
    // The text is compared exactly, so an empty value, "01" or "true" is refused instead of being
    // taken for an unlike.
    if (likeText != "1" && likeText != "0") {
        return Failure(400, "like_dislike must be 1 (like the post) or 0 (take the like back)", result);
    }
    return LikeRequest{LikeChange{*user, *post, likeText == "1"}, std::string(userId)};
}

Answer Api::LikeAnswer(const LikeRequest& request, const LikeOutcome& outcome) {
    // Tested before count, so a failed store is answered with 503 and not mistaken for a missing
    // post.
    if (outcome.Failed()) return StorageUnavailable();
    Json result = Json{{"user_id", request.userId}, {"wall_post_id", request.change.post}};
    if (!outcome.count)
        return Failure(404, "there is no wall post with that wall_post_id (it may have been removed)",
                       result);
    const bool like = request.change.like;
    result["post_like"] = like ? 1 : 0;
    result["count_like"] = *outcome.count;
    return Success(like ? "post liked" : "like taken back", result);
}

Answer Api::WallPostLikeDislike(const Form& form) {
    auto checked = CheckLike(form);
    if (auto* answer = std::get_if<Answer>(&checked)) return std::move(*answer);
    const LikeRequest& request = std::get<LikeRequest>(checked);
    const LikeChange& change = request.change;
    // Stores the like at once. An exception from SetLike goes straight to the caller, so the
    // outcome's second member stays empty.
    return LikeAnswer(request, LikeOutcome{storage_.SetLike(change.user, change.post, change.like), {}});
}

// Size and both rate limits are settled before CheckPng looks at the bytes, so an upload they
// refuse costs no picture check. Nothing is written until all checks have passed.
Answer Api::AddWallPost(const Form& form, std::optional<std::string_view> picture, std::string_view client) {
    const auto user = FindUser(form);
    if (!user) return Failure(403, kUnknownUser);
    if (!picture)
        return Failure(400, "the request has no file part named post_image; send the PNG picture in it");
    if (picture->size() > settings_.maxUploadBytes) {
        return Failure(413, "the picture is " + std::to_string(picture->size()) +
                                " bytes, over the limit of " + std::to_string(settings_.maxUploadBytes) +
                                " bytes; send a smaller PNG");
    }
    if (const auto refusal = TakeByAddress(postsByAddress_, client)) {
        return Failure(429, "this address has posted " + std::to_string(postsByAddress_.PerMinute()) +
                                " pictures in the last minute, the most allowed; " + RetryText(*refusal));
    }
    // Keep() is called on this slot only after the post is stored, so a rejected PNG or a failed
    // save leaves it unkept. The address limit above has no such second step.
    auto slot = uploads_.Take(*user);
    if (const auto* refusal = std::get_if<UploadLimiter::Refusal>(&slot)) {
        return Failure(429, "this user has posted " + std::to_string(uploads_.PerMinute()) +
                                " pictures in the last minute, the most allowed; try again in " +
                                std::to_string(refusal->retryAfter.count()) + " s");
    }
    const PngCheck check = CheckPng(*picture, settings_.pngLimits);
    if (!check.ok) return Failure(415, check.problem + "; send a complete PNG picture");

    // The file is saved before the row is added, so whoever sees the post on the wall can already
    // fetch its picture.
    const std::string name = media_.Save(*picture);
    PostId id = 0;
    try {
        id = storage_.AddPost(*user, name, Now());
    } catch (...) {
        media_.Remove(name);  // no picture without its post
        throw;
    }
    std::get<UploadLimiter::Slot>(slot).Keep();
    return Success("picture posted to the wall",
                   Json{{"wall_post_id", id}, {"post_image", PictureUrl(name)}});
}

Answer Api::CouponValidate(const Form& form, std::string_view client) {
    const std::string_view code = form.GetOrEmpty("coupon_code");
    const Json rejected = Json{{"code", code}, {"discount", 0}};
    const auto user = FindUser(form);
    if (!user) return Failure(403, kUnknownUser, rejected);
    // Both limits are checked before the code is looked up, so guesses past them learn nothing.
    auto refusal = couponsByUser_.Take("user " + std::to_string(*user));
    // The address limiter is asked only when the user's limit let the check through, so a check
    // refused per user takes nothing from the address's allowance.
    if (!refusal) refusal = TakeByAddress(couponsByAddress_, client);
    if (refusal) {
        return Failure(429, "too many coupon checks in the last minute; " + RetryText(*refusal), rejected);
    }
    if (code.size() > kMaxCouponCodeBytes) {
        // The overlong code is not echoed; the result carries an empty one.
        return Failure(400, CouponTooLong(), Json{{"code", ""}, {"discount", 0}});
    }
    const auto coupon = storage_.FindActiveCoupon(code);
    if (!coupon) return Failure(404, "Invalid coupon: no active coupon has exactly this code", rejected);
    return Success("Coupon applied",
                   Json{{"code", coupon->code}, {"discount", PercentJson(coupon->percent)}});
}

Answer Api::ProductPurchase(const Form& form) {
    const auto user = FindUser(form);
    if (!user) return Failure(403, kUnknownUser);
    // The upper bound is inclusive: 34 passes and 35 is refused. It also makes the later casts to
    // int lossless.
    const auto slot = ParseDecimal(form.GetOrEmpty("cloth_id"), kCatalogueSize - 1);
    if (!slot) return Failure(400, "cloth_id must be a catalogue slot from 0 to 34");
    // The purchase has happened in the game whatever the report holds: it is kept, with what
    // the catalogue and the coupons said of it.
    PurchaseCheck check;
    // Price and offer are copied into the purchase record, so later catalogue changes do not alter
    // what was found at the time of the report.
    for (const CatalogueItem& item : storage_.Catalogue()) {
        if (item.slot != static_cast<int>(*slot)) continue;
        check.listedPrice = item.price;
        check.onOffer = item.status == 1;
    }
    std::string_view coupon = form.GetOrEmpty("coupon_code");
    if (coupon.size() > kMaxCouponCodeBytes) {
        // No lookup follows the cut: the shortened text could equal a real coupon that the client
        // did not send. A 300-byte code keeps at most 256 bytes, fewer if a character would be
        // split.
        coupon = Utf8Prefix(coupon, kMaxCouponCodeBytes);
        check.couponCut = true;
        check.coupon = CouponCheck::Invalid;  // longer than any code
    } else if (!coupon.empty()) {
        // A disabled coupon counts as Invalid just like an unknown one, and either way the
        // purchase is still recorded.
        const auto found = storage_.FindActiveCoupon(coupon);
        check.coupon = found ? CouponCheck::Valid : CouponCheck::Invalid;
        if (found) check.couponPercent = found->percent;
    }
    const std::int64_t id = storage_.AddPurchase(*user, static_cast<int>(*slot), coupon, Now(), check);
    Json result = Json{{"purchase_id", id},
                       {"cloth_id", *slot},
                       {"coupon_code", coupon},
                       {"on_offer", check.onOffer ? 1 : 0},
                       {"coupon_valid", check.coupon == CouponCheck::Valid ? 1 : 0}};
    // The extra key appears only for a shortened code; coupon_code above then holds the shortened
    // text, the same that was stored.
    if (check.couponCut) result["coupon_code_cut"] = 1;
    return Success("purchase recorded", result);
}

// The first problem found is the only one reported. Reading the catalogue also shows that the
// storage answers; if it throws, the exception goes to the caller and does not become a 503 here.
Answer Api::Health() {
    const auto unhealthy = [](const std::string& why) {
        return Answer{503, "text/plain; charset=utf-8", why + "\n"};
    };
    if (storage_.Catalogue().size() != static_cast<std::size_t>(kCatalogueSize)) return unhealthy("catalogue incomplete");
    if (const auto problem = media_.WriteProblem()) return unhealthy("writes failing: " + *problem);
    if (const auto problem = storage_.WriteProblem()) return unhealthy("writes failing: " + *problem);
    const std::int64_t failed = lastStorageFailure_.load(std::memory_order_relaxed);
    // The stored number is a raw tick count, so it must go back into steady_clock's own duration
    // type. With storageFailureShown at 10 s, a failure 4 s old is reported as "4 s ago", and one
    // exactly 10 s old no longer is.
    const auto sinceFailure = std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(failed);
    if (failed != 0 && sinceFailure < settings_.storageFailureShown) {
        return unhealthy("writes failing: a request failed in the storage " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(sinceFailure).count()) +
                         " s ago (see the log)");
    }
    return Answer{200, "text/plain; charset=utf-8", "ok\n"};
}

void Api::NoteStorageFailure() {
    // Relaxed order is enough, because no other data is published along with this value. A newer
    // failure overwrites the older time, so the reporting period starts again.
    lastStorageFailure_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

}  // namespace server
