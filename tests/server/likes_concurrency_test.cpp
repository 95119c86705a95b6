// Likes from 8 clients at once: each user's like counts once and the counts stay exact.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::Backend;
using testing::FlagOf;
using testing::Parse;

using LikesUnderConcurrency = testing::StorageTest;
INSTANTIATE_TEST_SUITE_P(Storage, LikesUnderConcurrency, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);

// Two posts separate two kinds of mistake: on one, likes race with unlikes, so a lost or
// misapplied change shifts the final count; on the other, 25 likes from each client must still
// count once.
TEST_P(LikesUnderConcurrency, EightClientsTogglingAndRepeatingLikesGiveExactCounts) {
    Backend b(GetParam());
    // Keep this even: clients 0, 2, 4 and 6 end on a like, which equals kClients / 2 only for an
    // even number.
    constexpr int kClients = 8;
    constexpr int kRounds = 25;
    std::vector<std::string> users;
    for (int i = 0; i < kClients; ++i) users.push_back(b.NewUser());
    const PostId toggled = b.Post(users[0]);
    const PostId repeated = b.Post(users[1]);

    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        // The index is copied because the loop changes it while the thread runs; the rest is
        // shared by reference and outlives the join.
        clients.emplace_back([&, i] {
            auto send = [&](PostId post, const char* value) {
                const Json answer = Parse(b.api.WallPostLikeDislike(Form{
                    {"user_id", users[i]}, {"wall_post_id", std::to_string(post)}, {"like_dislike", value}}));
                if (FlagOf(answer) != "1") ++failures;
                return answer;
            };
            for (int round = 0; round < kRounds; ++round) {
                send(toggled, "1");
                send(repeated, "1");  // the same like again and again
                send(toggled, "0");
            }
            // Even-numbered clients end on a like.
            if (i % 2 == 0) send(toggled, "1");
        });
    }
    // Counts are final only after every client has finished.
    for (auto& client : clients) client.join();
    EXPECT_EQ(failures, 0);

    const auto posts = b.storage.Posts(std::nullopt);
    ASSERT_EQ(posts.size(), 2u);
    for (const WallPostView& post : posts) {
        if (post.id == toggled) {
            EXPECT_EQ(post.likeCount, kClients / 2);
        } else {
            EXPECT_EQ(post.id, repeated);
            // 200 likes were sent here, 25 by each of 8 users, yet 8 count.
            EXPECT_EQ(post.likeCount, kClients);
        }
    }
    // The count in an answer is the true count at that moment.
    const Json last = Parse(b.api.WallPostLikeDislike(
        Form{{"user_id", users[1]}, {"wall_post_id", std::to_string(toggled)}, {"like_dislike", "1"}}));
    // User 1 is odd-numbered and ended on an unlike, so this like is new: 4 + 1 = 5.
    EXPECT_EQ(testing::ValueText(last["result"]["count_like"]), std::to_string(kClients / 2 + 1));
}

}  // namespace
}  // namespace server
