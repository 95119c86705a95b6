/*
 * Converts coupon checks to and from stored names, splits a wall into shared posts and one
 * viewer's likes, and applies like batches singly. PageOf takes the flags out; Views restores them
 * in a copy. SetLikesOneByOne calls back into the storage's own SetLike.
 */
#include "server/storage.h"

#include <utility>

namespace server {

std::string_view CouponCheckName(CouponCheck check) {
    switch (check) {
        case CouponCheck::None:
            return "none";
        case CouponCheck::Valid:
            return "valid";
        case CouponCheck::Invalid:
            return "invalid";
        case CouponCheck::Unchecked:
            break;
    }
    return "unchecked";
}

CouponCheck CouponCheckFromName(std::string_view name) {
    // Unchecked is left out because it is the fallback for unmatched text.
    for (const CouponCheck check : {CouponCheck::None, CouponCheck::Valid, CouponCheck::Invalid}) {
        if (name == CouponCheckName(check)) return check;
    }
    return CouponCheck::Unchecked;
}

std::vector<WallPostView> WallPage::Views() const {
    std::vector<WallPostView> views = snapshot->posts;
    for (const std::size_t i : liked) views[i].likedByViewer = true;
    return views;
}

WallPage PageOf(std::vector<WallPostView> posts) {
    std::vector<std::size_t> liked;
    for (std::size_t i = 0; i < posts.size(); ++i) {
        if (!posts[i].likedByViewer) continue;
        liked.push_back(i);
        // Cleared so the snapshot suits every viewer: flags {false, true, true} become liked {1,
        // 2}.
        posts[i].likedByViewer = false;
    }
    auto snapshot = std::make_shared<WallSnapshot>();
    snapshot->posts = std::move(posts);
    return WallPage{std::move(snapshot), std::move(liked)};
}

// The caller must not hold a lock that SetLike takes.
std::vector<LikeOutcome> SetLikesOneByOne(Storage& storage, std::span<const LikeChange> changes) {
    std::vector<LikeOutcome> outcomes(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        try {
            outcomes[i].count = storage.SetLike(changes[i].user, changes[i].post, changes[i].like);
        } catch (const std::exception& e) {
            outcomes[i].error = e.what();
            // An empty error would make Failed() false, and the missing count would read as no
            // such post.
            if (outcomes[i].error.empty()) outcomes[i].error = "changing a like failed";
        }
    }
    return outcomes;
}

std::vector<LikeOutcome> Storage::SetLikes(std::span<const LikeChange> changes) {
    return SetLikesOneByOne(*this, changes);
}

}  // namespace server
