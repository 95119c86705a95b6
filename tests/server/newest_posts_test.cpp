// The wall's newest posts as a server reads them while other connections (another server,
// an admin command, its own writer) change the wall: every committed change shows in the
// next answer, and counts read during a stream of likes are never ahead of or behind what
// was committed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "server/user_token.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::TestDatabase;

using NewestPosts = testing::StorageTest;
INSTANTIATE_TEST_SUITE_P(Storage, NewestPosts, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);

constexpr std::size_t kShown = 3;

// id:count:flag of each post, newest first: a readable whole to compare.
std::string Describe(const std::vector<WallPostView>& posts) {
    std::string text;
    for (const WallPostView& post : posts) {
        text += std::to_string(post.id) + ':' + std::to_string(post.likeCount) + ':' +
                (post.likedByViewer ? "liked" : "-") + ' ';
    }
    return text;
}

// The first `count` posts of the whole wall, read without any limit.
std::vector<WallPostView> Newest(Storage& storage, std::optional<UserKey> viewer, std::size_t count) {
    std::vector<WallPostView> all = storage.Posts(viewer);
    if (all.size() > count) all.resize(count);
    return all;
}

TEST_P(NewestPosts, EveryChangeByAnotherConnectionOrItsOwnWriterShowsInTheNextAnswer) {
    const TestDatabase db(GetParam());
    const auto reading = db.Open(2);  // the server whose answers are checked
    const auto other = db.Open(2);    // another server or an admin command
    const UserKey viewer = reading->AddUser("viewer", 1);
    const UserKey someone = other->AddUser("someone", 1);
    std::vector<PostId> posts;
    for (int i = 0; i < 4; ++i) posts.push_back(other->AddPost(someone, "p" + std::to_string(i) + ".png", 10));
    std::vector<PostId> added;

    struct Step {
        const char* what;
        std::function<void()> change;
        std::string expected;  // the viewer's newest kShown, as Describe writes them
    };
    auto id = [](PostId post) { return std::to_string(post); };
    const std::vector<Step> steps = {
        {"nothing changed", [] {}, id(posts[3]) + ":0:- " + id(posts[2]) + ":0:- " + id(posts[1]) + ":0:- "},
        {"the viewer's like through the other connection", [&] { other->SetLike(viewer, posts[2], true); },
         id(posts[3]) + ":0:- " + id(posts[2]) + ":1:liked " + id(posts[1]) + ":0:- "},
        {"someone else's like, in a batch", [&] { other->SetLikes(std::vector<LikeChange>{{someone, posts[3], true}}); },
         id(posts[3]) + ":1:- " + id(posts[2]) + ":1:liked " + id(posts[1]) + ":0:- "},
        {"a new post pushes the oldest shown out",
         [&] { added.push_back(other->AddPost(someone, "new.png", 20)); },
         "NEW:0:- " + id(posts[3]) + ":1:- " + id(posts[2]) + ":1:liked "},
        {"the viewer takes the like back", [&] { other->SetLike(viewer, posts[2], false); },
         "NEW:0:- " + id(posts[3]) + ":1:- " + id(posts[2]) + ":0:- "},
        {"a removed post leaves, the next older comes back", [&] { other->RemovePost(posts[3]); },
         "NEW:0:- " + id(posts[2]) + ":0:- " + id(posts[1]) + ":0:- "},
        {"a like through the reading server's own writer", [&] { reading->SetLike(viewer, posts[1], true); },
         "NEW:0:- " + id(posts[2]) + ":0:- " + id(posts[1]) + ":1:liked "},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        std::string expected = step.expected;
        if (!added.empty() && expected.starts_with("NEW")) expected.replace(0, 3, id(added[0]));
        const std::string shown = Describe(reading->Posts(viewer, kShown));
        EXPECT_EQ(shown, expected);
        // The same as a read of the whole wall, and as the other connection sees it.
        EXPECT_EQ(shown, Describe(Newest(*reading, viewer, kShown)));
        EXPECT_EQ(shown, Describe(other->Posts(viewer, kShown)));
        // Another viewer (or none) sees the same counts without the viewer's flags.
        EXPECT_EQ(Describe(reading->Posts(someone, kShown)), Describe(Newest(*other, someone, kShown)));
        EXPECT_EQ(Describe(reading->Posts(std::nullopt, kShown)), Describe(Newest(*other, std::nullopt, kShown)));
    }
}

// The answer the wall must give this viewer, written as every other answer is, from a fresh
// read of the whole wall through `fresh`.
std::string ExpectedWall(const Api& api, Storage& fresh, std::optional<UserKey> viewer, std::size_t shown) {
    Json posts = Json::array();
    for (const WallPostView& post : Newest(fresh, viewer, shown)) {
        posts.push_back(Json{{"wall_post_id", post.id},
                             {"post_image", api.PictureUrl(post.picture)},
                             {"post_like", post.likedByViewer ? 1 : 0},
                             {"count_like", post.likeCount}});
    }
    return Success("wall posts, newest first", posts).body;
}

TEST_P(NewestPosts, TheAnswersKeptTextFollowsEveryChangeByAnotherConnection) {
    // The answer is written from text kept with the posts; each change must show in the next
    // answer, byte for byte as the posts written afresh, for a viewer with a few likes and
    // for one with so many that its flags are looked up post by post.
    ApiSettings settings = testing::Backend::DefaultSettings();
    settings.wallPosts = kShown;
    testing::Backend b(GetParam(), settings);
    const auto other = b.db.Open(2);  // another server or an admin command
    const std::string viewer = b.NewUser();
    const std::string keen = b.NewUser();
    const UserKey viewerKey = *b.storage.FindUser(*UserIdDigest(viewer));
    const UserKey keenKey = *b.storage.FindUser(*UserIdDigest(keen));
    std::vector<LikeChange> keenLikes;
    for (int i = 0; i < 100; ++i) {
        // Names the picture folder never makes are escaped in their addresses.
        const PostId post = other->AddPost(keenKey, "old \"" + std::to_string(i) + "\".png", 1);
        keenLikes.push_back({keenKey, post, true});
    }
    other->SetLikes(keenLikes);
    std::vector<PostId> posts;
    for (int i = 0; i < 3; ++i) posts.push_back(b.Post(viewer));

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"nothing changed", [] {}},
        {"the viewer's like", [&] { other->SetLike(viewerKey, posts[1], true); }},
        {"a like of the keen viewer", [&] { other->SetLike(keenKey, posts[2], true); }},
        {"a new post", [&] { posts.push_back(other->AddPost(keenKey, "new.png", 2)); }},
        {"the viewer's unlike", [&] { other->SetLike(viewerKey, posts[1], false); }},
        {"a removed post", [&] { other->RemovePost(posts[2]); }},
        {"a like through the answering server's own writer", [&] { b.storage.SetLike(viewerKey, posts[0], true); }},
        {"another public address", [&] { b.api.SetPublicUrl("http://other.example:8080"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        for (const auto& [id, key] : {std::pair{viewer, viewerKey}, std::pair{keen, keenKey}}) {
            const std::string expected = ExpectedWall(b.api, *other, key, kShown);
            EXPECT_EQ(b.api.GetWallPost(Form{{"user_id", id}}).body, expected);
            EXPECT_EQ(b.api.GetWallPost(Form{{"user_id", id}}).body, expected) << "the same again, from what was kept";
        }
    }
}

TEST_P(NewestPosts, AnswersWrittenAtOnceDuringLikesByAnotherConnectionAreExactAndNeverGoBack) {
    // Two threads answer the wall from the same kept snapshots and their text while another
    // connection stores likes: each answer is a whole, well-formed wall whose count never goes
    // back or past what was stored, and the last one is exact.
    testing::Backend b(GetParam());
    const auto other = b.db.Open(4);
    const std::string viewer = b.NewUser();
    const PostId post = b.Post(viewer);
    constexpr int kLikes = 120;
    std::vector<UserKey> users;
    for (int i = 0; i < kLikes; ++i) users.push_back(other->AddUser("u" + std::to_string(i), 1));
    const UserKey viewerKey = *b.storage.FindUser(*UserIdDigest(viewer));
    users.push_back(viewerKey);  // the viewer's own like comes last

    std::atomic<bool> liking{true};
    std::atomic<bool> wrong{false};
    std::atomic<int> answers{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t) {
        readers.emplace_back([&] {
            std::int64_t last = 0;
            for (int n = 0; liking || n < 5; ++n) {
                const Json wall = testing::Parse(b.api.GetWallPost(Form{{"user_id", viewer}}).body).at("result");
                if (wall.size() != 1) {
                    wrong = true;
                    break;
                }
                const std::int64_t count = wall[0].at("count_like").get<std::int64_t>();
                const bool liked = wall[0].at("post_like").get<int>() == 1;
                // The flag and the count come from one snapshot: the viewer's like is the last.
                if (count < last || count > kLikes + 1 || liked != (count == kLikes + 1)) wrong = true;
                last = count;
                ++answers;
            }
        });
    }
    for (const UserKey user : users) other->SetLike(user, post, true);
    liking = false;
    for (auto& reader : readers) reader.join();
    EXPECT_FALSE(wrong);
    EXPECT_GE(answers, 10);
    const Json wall = testing::Parse(b.api.GetWallPost(Form{{"user_id", viewer}}).body).at("result");
    EXPECT_EQ(wall.at(0).at("count_like"), kLikes + 1);
    EXPECT_EQ(wall.at(0).at("post_like"), 1);
}

TEST_P(NewestPosts, AViewerWhoLikesManyPostsGetsEveryFlagRight) {
    // Far more likes than posts shown, on posts of every age: the flags of the ten shown
    // must be exactly those of a read of the whole wall.
    const TestDatabase db(GetParam());
    const auto storage = db.Open(2);
    const UserKey viewer = storage->AddUser("viewer", 1);
    std::vector<LikeChange> likes;
    for (int i = 0; i < 600; ++i) {
        const PostId post = storage->AddPost(viewer, "p" + std::to_string(i) + ".png", 10);
        if (i % 3 != 1) likes.push_back({viewer, post, true});
    }
    storage->SetLikes(likes);
    constexpr std::size_t kTen = 10;
    const auto shown = storage->Posts(viewer, kTen);
    ASSERT_EQ(shown.size(), kTen);
    // Newest first: posts 599 (liked), 598 (not), 597 (liked), ...
    for (std::size_t i = 0; i < kTen; ++i) EXPECT_EQ(shown[i].likedByViewer, (599 - i) % 3 != 1) << i;
    EXPECT_EQ(Describe(shown), Describe(Newest(*storage, viewer, kTen)));
}

TEST_P(NewestPosts, CountsReadDuringConcurrentLikesAreExactAndNeverGoBack) {
    const TestDatabase db(GetParam());
    const auto reading = db.Open(4);
    const auto writing = db.Open(4);
    constexpr int kLikers = 4;
    constexpr int kLikesEach = 40;
    const UserKey owner = writing->AddUser("owner", 1);
    const PostId post = writing->AddPost(owner, "hot.png", 1);
    std::vector<UserKey> users;
    for (int i = 0; i < kLikers * kLikesEach; ++i) users.push_back(writing->AddUser("u" + std::to_string(i), 1));

    std::atomic<int> likersDone{0};
    std::atomic<bool> wentBack{false};
    std::atomic<bool> tooMany{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kLikers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLikesEach; ++i) writing->SetLike(users[t * kLikesEach + i], post, true);
            ++likersDone;
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            std::int64_t last = 0;
            // At least a few reads even when the likes are done before this thread starts.
            for (int n = 0; likersDone < kLikers || n < 5; ++n) {
                const auto shown = reading->Posts(std::nullopt, kShown);
                if (shown.size() != 1) continue;
                if (shown[0].likeCount < last) wentBack = true;
                if (shown[0].likeCount > kLikers * kLikesEach) tooMany = true;
                last = shown[0].likeCount;
                ++reads;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(wentBack);
    EXPECT_FALSE(tooMany);
    EXPECT_GE(reads, 10);
    const auto shown = reading->Posts(users.back(), kShown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].likeCount, kLikers * kLikesEach);
    EXPECT_TRUE(shown[0].likedByViewer);
    EXPECT_FALSE(reading->Posts(owner, kShown).at(0).likedByViewer);
}

}  // namespace
}  // namespace server
