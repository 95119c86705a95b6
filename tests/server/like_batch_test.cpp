// Likes stored in batches: a batch gives the outcomes that the same changes one after another
// would give, a change that fails fails alone, and the batcher answers every like only after
// it is stored, keeping the counts equal to the like rows.
#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <thread>

#include "server/like_batcher.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using LikeBatches = testing::StorageTest;
INSTANTIATE_TEST_SUITE_P(Storage, LikeBatches, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);

constexpr UserKey kNoSuchUser = 999'999;  // a like by it breaks the likes' reference to users
constexpr PostId kNoSuchPost = 888'888;

struct Wall {
    explicit Wall(Storage& s) : storage(s) {
        for (int i = 0; i < 3; ++i) users.push_back(s.AddUser("digest-" + std::to_string(i), 1));
        for (int i = 0; i < 2; ++i) posts.push_back(s.AddPost(users[0], "p" + std::to_string(i) + ".png", 1));
    }
    std::int64_t Count(PostId post) const {
        for (const WallPostView& view : storage.Posts(std::nullopt))
            if (view.id == post) return view.likeCount;
        return -1;
    }
    Storage& storage;
    std::vector<UserKey> users;
    std::vector<PostId> posts;
};

// The changes of one batch and what each must give.
struct Step {
    LikeChange change;
    std::optional<std::int64_t> count;
    bool fails = false;
};

std::vector<Step> MixedBatch(const Wall& w) {
    const PostId p = w.posts[1];  // a higher id first, so a storage that reorders must map back
    const PostId q = w.posts[0];
    return {
        {{w.users[0], p, true}, 1},
        {{w.users[1], p, true}, 2},
        {{w.users[1], p, true}, 2},                // the same like again counts once
        {{kNoSuchUser, p, true}, std::nullopt, true},  // fails on its own
        {{w.users[0], q, true}, 1},
        {{w.users[2], kNoSuchPost, true}, std::nullopt},  // no such post: no count, no failure
        {{w.users[0], p, false}, 1},
        {{w.users[2], p, true}, 2},
        {{w.users[2], kNoSuchPost, false}, std::nullopt},
        {{w.users[2], q, false}, 1},  // unliking what was never liked
    };
}

void ExpectOutcomes(const std::vector<Step>& steps, const std::vector<LikeOutcome>& outcomes) {
    ASSERT_EQ(outcomes.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("change " + std::to_string(i));
        EXPECT_EQ(outcomes[i].Failed(), steps[i].fails) << outcomes[i].error;
        if (!steps[i].fails) {
            EXPECT_EQ(outcomes[i].count, steps[i].count);
        }
    }
}

TEST_P(LikeBatches, ABatchGivesEachChangeItsOwnOutcomeAndAFailingChangeFailsAlone) {
    const testing::TestDatabase db(GetParam());
    const auto storage = db.Open(2);
    const Wall w(*storage);
    const std::vector<Step> steps = MixedBatch(w);
    std::vector<LikeChange> changes;
    for (const Step& step : steps) changes.push_back(step.change);
    ExpectOutcomes(steps, storage->SetLikes(changes));
    EXPECT_EQ(w.Count(w.posts[1]), 2);
    EXPECT_EQ(w.Count(w.posts[0]), 1);
    // Stored, not only answered: another connection sees the same.
    const auto other = db.Open(1);
    for (const WallPostView& view : other->Posts(std::nullopt))
        EXPECT_EQ(view.likeCount, view.id == w.posts[1] ? 2 : 1);
}

TEST_P(LikeBatches, TheBatcherAnswersEachLikeOnceAfterStoringItInOneBatch) {
    const testing::TestDatabase db(GetParam());
    const auto storage = db.Open(2);
    const Wall w(*storage);
    const std::vector<Step> steps = MixedBatch(w);
    std::vector<LikeOutcome> outcomes(steps.size());
    std::vector<int> calls(steps.size(), 0);
    std::latch answered(static_cast<std::ptrdiff_t>(steps.size()));
    {
        LikeBatcher batcher(*storage, 256, false);  // all queued before it starts: one batch
        for (std::size_t i = 0; i < steps.size(); ++i) {
            batcher.Submit(steps[i].change, [&, i](const LikeOutcome& outcome) {
                // Answered only once stored: every reader already sees the batch's end state.
                if (outcome.count) {
                    EXPECT_EQ(w.Count(steps[i].change.post), steps[i].change.post == w.posts[1] ? 2 : 1);
                }
                outcomes[i] = outcome;
                ++calls[i];
                answered.count_down();
            });
        }
        batcher.Start();
        answered.wait();
    }
    ExpectOutcomes(steps, outcomes);
    EXPECT_EQ(calls, std::vector<int>(steps.size(), 1));
    EXPECT_EQ(w.Count(w.posts[1]), 2);
}

TEST_P(LikeBatches, StoppingAnswersWhatIsQueuedAndRefusesWhatComesAfter) {
    const testing::TestDatabase db(GetParam());
    const auto storage = db.Open(2);
    const Wall w(*storage);
    LikeBatcher batcher(*storage, 2, false);  // batches of two
    std::vector<LikeOutcome> outcomes;
    for (UserKey user : w.users) {
        batcher.Submit({user, w.posts[0], true}, [&](const LikeOutcome& o) { outcomes.push_back(o); });
    }
    batcher.Stop();
    ASSERT_EQ(outcomes.size(), 3u);
    for (std::size_t i = 0; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i].count, std::int64_t(i + 1));
    LikeOutcome late;
    batcher.Submit({w.users[0], w.posts[0], false}, [&](const LikeOutcome& o) { late = o; });
    EXPECT_TRUE(late.Failed());
    EXPECT_NE(late.error.find("stopping"), std::string::npos) << late.error;
    EXPECT_EQ(w.Count(w.posts[0]), 3) << "the refused unlike was not stored";
}

TEST_P(LikeBatches, ManyClientsThroughOneBatcherKeepCountsEqualToTheLikes) {
    const testing::TestDatabase db(GetParam());
    const auto storage = db.Open(2);
    constexpr int kClients = 8;
    constexpr int kRounds = 20;
    std::vector<UserKey> users;
    for (int i = 0; i < kClients; ++i) users.push_back(storage->AddUser("client-" + std::to_string(i), 1));
    const PostId post = storage->AddPost(users[0], "p.png", 1);
    LikeBatcher batcher(*storage);
    std::mutex mutex;
    int failures = 0;
    std::int64_t highest = 0;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // Each client waits for its answer before sending the next, as a client on one
            // connection does, so its own changes arrive in order.
            auto send = [&](bool like) {
                std::latch done(1);
                batcher.Submit({users[c], post, like}, [&](const LikeOutcome& o) {
                    std::lock_guard lock(mutex);
                    if (o.Failed() || !o.count || *o.count < 0 || *o.count > kClients) ++failures;
                    if (o.count) highest = std::max(highest, *o.count);
                    done.count_down();
                });
                done.wait();
            };
            for (int round = 0; round < kRounds; ++round) {
                send(true);
                send(true);
                send(false);
            }
            if (c % 2 == 0) send(true);
        });
    }
    for (auto& client : clients) client.join();
    batcher.Stop();
    EXPECT_EQ(failures, 0);
    EXPECT_LE(highest, kClients);
    EXPECT_EQ(storage->Posts(std::nullopt).at(0).likeCount, kClients / 2);
}

}  // namespace
}  // namespace server
