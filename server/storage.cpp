#include "server/storage.h"

namespace server {

std::vector<LikeOutcome> SetLikesOneByOne(Storage& storage, std::span<const LikeChange> changes) {
    std::vector<LikeOutcome> outcomes(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        try {
            outcomes[i].count = storage.SetLike(changes[i].user, changes[i].post, changes[i].like);
        } catch (const std::exception& e) {
            outcomes[i].error = e.what();
            if (outcomes[i].error.empty()) outcomes[i].error = "changing a like failed";
        }
    }
    return outcomes;
}

std::vector<LikeOutcome> Storage::SetLikes(std::span<const LikeChange> changes) {
    return SetLikesOneByOne(*this, changes);
}

}  // namespace server
