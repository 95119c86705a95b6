// The endpoints' answers as the game's client reads them, and their rules, called
// directly without HTTP.
#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <set>

#include "server/user_token.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::Backend;
using testing::FlagOf;
using testing::Parse;
using testing::ValueText;

using ApiAnswers = testing::StorageTest;
// The suites below are aliases of one fixture type, so gtest tells them apart by name only. Each
// needs an instantiation of its own, because a TEST_P suite without one runs none of its tests.
// With a single value in the list, each test runs once, on the storage that GetParam returns.
INSTANTIATE_TEST_SUITE_P(Storage, ApiAnswers, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);
using ApiCoupons = testing::StorageTest;
INSTANTIATE_TEST_SUITE_P(Storage, ApiCoupons, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);
using ApiHealth = testing::StorageTest;
INSTANTIATE_TEST_SUITE_P(Storage, ApiHealth, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);
using ApiPurchases = testing::StorageTest;
INSTANTIATE_TEST_SUITE_P(Storage, ApiPurchases, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);
using ApiUploads = testing::StorageTest;
INSTANTIATE_TEST_SUITE_P(Storage, ApiUploads, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);
using ApiUsers = testing::StorageTest;
INSTANTIATE_TEST_SUITE_P(Storage, ApiUsers, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);
using ApiWall = testing::StorageTest;
INSTANTIATE_TEST_SUITE_P(Storage, ApiWall, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);

// The members of the answer, in document order.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    // Iterators are used because a range-for over a JSON object gives the values without their
    // keys. Comparing the whole list then checks the names, their order and that no member is
    // extra.
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// One table drives seven endpoints through the same checks. The coupon, the user and the post are
// made first, because the calls in the table refer to them and should all succeed.
TEST_P(ApiAnswers, EveryEndpointPutsTheFlagFirstAndShapesResultAsTheClientReadsIt) {
    Backend b(GetParam());
    b.storage.PutCoupon("SAVE15", 15);
    const std::string user = b.NewUser();
    const PostId post = b.Post(user);

    // One endpoint, a call to it that should succeed, and the shape its result must have.
    struct Case {
        const char* endpoint;
        std::function<Answer()> call;
        bool resultIsArray;
        std::vector<std::string> resultMembers;  // of the result object, or of each array element
    };
    // The calls capture the locals by reference and run only when the loop reaches them, in table
    // order. So getWallPost sees the one post made above, and addWallPost adds another after that.
    const std::vector<Case> cases = {
        {"generateId", [&] { return b.api.GenerateId(); }, false, {"user_id"}},
        {"getWallPost",
         [&] {
             return b.api.GetWallPost(Form{{"user_id", user}});
         },
         true,
         {"wall_post_id", "post_image", "post_like", "count_like"}},
        {"getClothes", [&] { return b.api.GetClothes(); }, true, {"cloth_id", "price", "status"}},
        {"wallPostlikeDislike",
         [&] {
             return b.api.WallPostLikeDislike(
                 Form{{"user_id", user}, {"wall_post_id", std::to_string(post)}, {"like_dislike", "1"}});
         },
         false,
         {"user_id", "wall_post_id", "post_like", "count_like"}},
        {"addWallPost",
         [&] {
             return b.api.AddWallPost(Form{{"user_id", user}}, testing::MakePng(4, 4));
         },
         false,
         {"wall_post_id", "post_image"}},
        {"couponValidate",
         [&] {
             return b.api.CouponValidate(Form{{"user_id", user}, {"coupon_code", "SAVE15"}});
         },
         false,
         {"code", "discount"}},
        {"productPurchase",
         [&] {
             return b.api.ProductPurchase(Form{{"user_id", user}, {"coupon_code", ""}, {"cloth_id", "7"}});
         },
         false,
         {"purchase_id", "cloth_id", "coupon_code", "on_offer", "coupon_valid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        const Answer answer = c.call();
        EXPECT_EQ(answer.httpStatus, 200);
        const Json json = Parse(answer);
        EXPECT_EQ(FlagOf(json), "1");
        // The lists are compared in order, so a flag that came second would fail even with all
        // three members present.
        EXPECT_EQ(Keys(json), (std::vector<std::string>{"status", "message", "result"}));
        const Json& result = json.at("result");
        if (c.resultIsArray) {
            ASSERT_TRUE(result.is_array());
            // An empty array would let the loop below pass without checking a single element.
            ASSERT_FALSE(result.empty());
            for (const Json& element : result) EXPECT_EQ(Keys(element), c.resultMembers);
        } else {
            ASSERT_TRUE(result.is_object());
            EXPECT_EQ(Keys(result), c.resultMembers);
        }
    }
}

TEST_P(ApiAnswers, GenerateIdGivesLongDistinctIdsAndKeepsOnlyTheirDigest) {
    Backend b(GetParam());
    std::set<std::string> ids;
    // The set drops duplicates, so a size of 20 after 20 insertions means that no two ids were
    // equal.
    for (int i = 0; i < 20; ++i) ids.insert(b.NewUser());
    EXPECT_EQ(ids.size(), 20u);
    for (const std::string& id : ids) {
        // 32 characters of hex, at 4 bits each, make 128 bits.
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        // Storage is asked by the digest of the id. That this finds the user shows the id itself
        // need not be kept.
        EXPECT_TRUE(b.storage.FindUser(*UserIdDigest(id)).has_value());
    }
    // A copy of the database must not hand out logins: no id appears in its files.
    const std::string files = b.db.StoredBytes();
    // In an empty text no id would be found either, and the search below would pass without
    // proving anything.
    ASSERT_FALSE(files.empty());
    for (const std::string& id : ids) EXPECT_EQ(files.find(id), std::string::npos) << id;
}

TEST_P(ApiAnswers, CatalogueListsAllSlotsInOrderWithTheStoredPricesAndStatuses) {
    Backend b(GetParam());
    // Slot 7 gets values of the test's own, so the checks at the end do not depend on the prices
    // the catalogue starts with.
    ASSERT_TRUE(b.storage.UpdateItem(7, 123, 0));
    const Json result = Parse(b.api.GetClothes()).at("result");
    ASSERT_EQ(result.size(), 35u);
    // Each index must equal its cloth_id, from 0 to 34. That is also what makes result[7] below
    // the entry of slot 7.
    for (std::size_t slot = 0; slot < result.size(); ++slot) {
        EXPECT_EQ(ValueText(result[slot]["cloth_id"]), std::to_string(slot));
    }
    EXPECT_EQ(ValueText(result[7]["price"]), "123");
    EXPECT_EQ(ValueText(result[7]["status"]), "0");
}

// Every endpoint that takes a user id, with what it would write if the id were good.
struct UserEndpoint {
    const char* name;
    // The backend, the id and the post are passed in and not captured, so the same table can be
    // used with any backend and any id.
    std::function<Answer(Backend&, const std::string& userId, PostId post)> call;
};

// Apart from the user id the fields are meant to be acceptable, so that a refusal can be put down
// to the id. For this the caller has to store the coupon SAVE15 and pass the id of a real post.
std::vector<UserEndpoint> UserEndpoints() {
    return {
        {"getWallPost",
         [](Backend& b, const std::string& u, PostId) {
             return b.api.GetWallPost(Form{{"user_id", u}});
         }},
        {"wallPostlikeDislike",
         [](Backend& b, const std::string& u, PostId p) {
             return b.api.WallPostLikeDislike(
                 Form{{"user_id", u}, {"wall_post_id", std::to_string(p)}, {"like_dislike", "1"}});
         }},
        {"addWallPost",
         [](Backend& b, const std::string& u, PostId) {
             return b.api.AddWallPost(Form{{"user_id", u}}, testing::MakePng(4, 4));
         }},
        {"couponValidate",
         [](Backend& b, const std::string& u, PostId) {
             return b.api.CouponValidate(Form{{"user_id", u}, {"coupon_code", "SAVE15"}});
         }},
        {"productPurchase",
         [](Backend& b, const std::string& u, PostId) {
             return b.api.ProductPurchase(Form{{"user_id", u}, {"coupon_code", "SAVE15"}, {"cloth_id", "3"}});
         }},
    };
}

// Sends five bad ids to each of the five endpoints, 25 calls in all, and looks at the storage and
// the picture folder only afterwards. One call that wrote something would show up there, whichever
// it was.
TEST_P(ApiUsers, AnUnknownOrEmptyUserIdGetsAFailureFlagAndWritesNothing) {
    Backend b(GetParam());
    b.storage.PutCoupon("SAVE15", 15);
    const std::string owner = b.NewUser();
    const PostId post = b.Post(owner);
    // The owner's post has already put a picture in the folder, so the comparison at the end is
    // with this list and not with an empty one.
    const auto filesBefore = testing::FilesIn(b.media.Folder());

    const std::string unknown(32, 'a');  // well formed, never handed out
    std::string upper = owner;           // ids are matched exactly
    // toupper is defined only for values of unsigned char and EOF, and a plain char may be
    // negative; hence the inner cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& badId :
         {std::string(), unknown, upper, owner + " ", std::string("' OR 1=1 --")}) {
        for (const UserEndpoint& endpoint : UserEndpoints()) {
            // The brackets make an empty id or a trailing space visible in a failure message.
            SCOPED_TRACE(std::string(endpoint.name) + " with user_id [" + badId + "]");
            const Answer answer = endpoint.call(b, badId, post);
            const Json json = Parse(answer);
            EXPECT_EQ(FlagOf(json), "0");
            EXPECT_EQ(answer.httpStatus, 403);
            EXPECT_TRUE(json.contains("message"));
        }
    }
    // A form without the field at all is the same as an empty id.
    EXPECT_EQ(FlagOf(Parse(b.api.ProductPurchase(Form{{"cloth_id", "3"}}))), "0");

    // What is left must be just what the setup made: the owner's one post without likes, no
    // purchases and the same files.
    EXPECT_EQ(b.storage.Posts(std::nullopt).size(), 1u);
    EXPECT_EQ(b.storage.Posts(std::nullopt)[0].likeCount, 0);
    EXPECT_TRUE(b.storage.Purchases().empty());
    EXPECT_EQ(testing::FilesIn(b.media.Folder()), filesBefore);
}

// A failure flag does not mean an empty result here: the wall comes along with it. The post has
// one like, its owner's, so the count is 1 while post_like is 0 for a viewer who is not known.
TEST_P(ApiUsers, AnUnknownUserStillSeesTheWallWithoutLikesOfItsOwn) {
    Backend b(GetParam());
    const std::string owner = b.NewUser();
    const PostId post = b.Post(owner);
    b.storage.SetLike(*b.storage.FindUser(*UserIdDigest(owner)), post, true);
    const Json json = Parse(b.api.GetWallPost(Form{{"user_id", ""}}));
    EXPECT_EQ(FlagOf(json), "0");
    ASSERT_EQ(json["result"].size(), 1u);
    EXPECT_EQ(ValueText(json["result"][0]["post_like"]), "0");
    EXPECT_EQ(ValueText(json["result"][0]["count_like"]), "1");
}

TEST_P(ApiWall, PostsComeNewestFirstWithThisUsersLikeAndAbsolutePictureAddresses) {
    Backend b(GetParam());
    const std::string alice = b.NewUser();
    const std::string bob = b.NewUser();
    const PostId first = b.Post(alice);
    const PostId second = b.Post(bob);
    const PostId third = b.Post(alice);
    // Sends a like ("1") or takes one back ("0") through the endpoint, as a client would, and
    // returns the parsed answer.
    auto like = [&](const std::string& user, PostId post, const char* value) {
        return Parse(b.api.WallPostLikeDislike(
            Form{{"user_id", user}, {"wall_post_id", std::to_string(post)}, {"like_dislike", value}}));
    };
    // After these three calls the first post has one like, the second has two and the third has
    // none. The wall shows them in reverse, so the counts at indexes 0, 1 and 2 are 0, 2 and 1.
    like(alice, second, "1");
    like(bob, second, "1");
    like(bob, first, "1");

    const Json wall = Parse(b.api.GetWallPost(Form{{"user_id", alice}})).at("result");
    ASSERT_EQ(wall.size(), 3u);
    EXPECT_EQ(ValueText(wall[0]["wall_post_id"]), std::to_string(third));
    EXPECT_EQ(ValueText(wall[1]["wall_post_id"]), std::to_string(second));
    EXPECT_EQ(ValueText(wall[2]["wall_post_id"]), std::to_string(first));
    EXPECT_EQ(ValueText(wall[0]["post_like"]), "0");
    EXPECT_EQ(ValueText(wall[1]["post_like"]), "1");
    EXPECT_EQ(ValueText(wall[2]["post_like"]), "0");  // bob's like, not alice's
    EXPECT_EQ(ValueText(wall[1]["count_like"]), "2");
    EXPECT_EQ(ValueText(wall[2]["count_like"]), "1");
    for (const Json& post : wall) {
        const std::string url = ValueText(post["post_image"]);
        const std::string prefix = "https://tullo.example.org/tullo/media/";
        // This has to stop the test on failure, because substr throws when the address is shorter
        // than the prefix.
        ASSERT_TRUE(url.starts_with(prefix)) << url;
        EXPECT_TRUE(MediaStore::IsPictureName(url.substr(prefix.size()))) << url;
    }
}

// Makes five posts with a wall limited to three, so the answer should hold posts[4], posts[3] and
// posts[2], in that order. The likes are spread over these three to check that each count stays
// with its own post.
TEST_P(ApiWall, TheAnswerHoldsOnlyTheNewestPostsNewestFirstWithTheirCounts) {
    ApiSettings settings = Backend::DefaultSettings();
    settings.wallPosts = 3;
    Backend b(GetParam(), settings);
    const std::string user = b.NewUser();
    const std::string other = b.NewUser();
    std::vector<PostId> posts;
    for (int i = 0; i < 5; ++i) posts.push_back(b.Post(user));
    const auto like = [&](const std::string& who, PostId post, const char* on) {
        return Parse(b.api.WallPostLikeDislike(
            Form{{"user_id", who}, {"wall_post_id", std::to_string(post)}, {"like_dislike", on}}));
    };
    like(user, posts[4], "1");
    like(other, posts[4], "1");
    like(other, posts[4], "1");  // again: still one like of this user
    like(other, posts[3], "1");
    like(other, posts[3], "0");
    like(user, posts[2], "0");  // taking back a like that is not there changes nothing
    const Json wall = Parse(b.api.GetWallPost(Form{{"user_id", user}}))["result"];
    ASSERT_EQ(wall.size(), 3u);
    // posts[4] was liked by two users, one of them twice, which makes 2. posts[3] was liked and
    // the like taken back, and posts[2] only had a like taken back that was not there, so both
    // have 0.
    const std::vector<std::pair<PostId, std::string>> expected = {{posts[4], "2"}, {posts[3], "0"}, {posts[2], "0"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ValueText(wall[i]["wall_post_id"]), std::to_string(expected[i].first));
        EXPECT_EQ(ValueText(wall[i]["count_like"]), expected[i].second);
    }
    EXPECT_EQ(ValueText(wall[0]["post_like"]), "1");
    // Posts past the newest N can still be liked by their id.
    EXPECT_EQ(ValueText(like(other, posts[0], "1")["result"]["count_like"]), "1");
}

// Builds the expected answer from storage with the general Json type and the Success and Failure
// helpers, then compares it with what GetWallPost wrote. A change to the members of a post, or to
// their order, has to be made in both places.
TEST_P(ApiWall, TheWallIsWrittenAsTheSameJsonAsEveryOtherAnswer) {
    ApiSettings settings = Backend::DefaultSettings();
    settings.publicUrl = "https://t.example/a\"b\\c";  // even an address that needs escaping
    Backend b(GetParam(), settings);
    const std::string user = b.NewUser();
    const PostId liked = b.Post(user);
    b.Post(user);
    b.api.WallPostLikeDislike(Form{{"user_id", user}, {"wall_post_id", std::to_string(liked)}, {"like_dislike", "1"}});
    // The first viewer exists and gets the success form. The second id is well formed but belongs
    // to no one, so it gets the failure form with the same posts.
    for (const std::string& viewer : {user, std::string(32, 'f')}) {
        const Answer answer = b.api.GetWallPost(Form{{"user_id", viewer}});
        Json posts = Json::array();
        // For the unknown viewer FindUser gives nullopt, and Posts then reports no likes of the
        // viewer's own.
        for (const WallPostView& post : b.storage.Posts(b.storage.FindUser(*UserIdDigest(viewer)))) {
            posts.push_back(Json{{"wall_post_id", post.id},
                                 {"post_image", b.api.PictureUrl(post.picture)},
                                 {"post_like", post.likedByViewer ? 1 : 0},
                                 {"count_like", post.likeCount}});
        }
        // The failure message is copied from the answer itself, so its wording is not checked
        // here; the success message is.
        const Answer expected = viewer == user ? Success("wall posts, newest first", posts)
                                               : Failure(403, Parse(answer)["message"].get<std::string>(), posts);
        EXPECT_EQ(answer.httpStatus, expected.httpStatus);
        // The texts are compared byte for byte, so member order, spacing and escaping must all
        // agree.
        EXPECT_EQ(answer.body, expected.body);
    }
}

TEST_P(ApiWall, LikeAddsThisUsersLikeOnceUnlikeRemovesItAndTheCountIsAlwaysTrue) {
    Backend b(GetParam());
    const std::string alice = b.NewUser();
    const std::string bob = b.NewUser();
    const PostId post = b.Post(alice);
    auto send = [&](const std::string& user, const char* value) {
        return Parse(b.api.WallPostLikeDislike(
            Form{{"user_id", user}, {"wall_post_id", std::to_string(post)}, {"like_dislike", value}}));
    };
    // One request and the count expected right after it. The user is held as a pointer to alice or
    // bob above, which outlive the table.
    struct Step {
        const std::string* user;
        const char* likeDislike;
        const char* countAfter;
    };
    // Every step builds on the ones before it, so the order matters. The count runs 1, 1, 2, 1, 1,
    // 0, 0, 1.
    const std::vector<Step> steps = {
        {&alice, "1", "1"}, {&alice, "1", "1"},  // a repeated like counts once
        {&bob, "1", "2"},   {&alice, "0", "1"},
        {&alice, "0", "1"},                    // taking back a like that is not there changes nothing
        {&bob, "0", "0"},   {&bob, "0", "0"},  // never below zero
        {&bob, "1", "1"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Json answer = send(*steps[i].user, steps[i].likeDislike);
        EXPECT_EQ(FlagOf(answer), "1");
        EXPECT_EQ(ValueText(answer["result"]["count_like"]), steps[i].countAfter);
        EXPECT_EQ(ValueText(answer["result"]["user_id"]), *steps[i].user);
        // post_like tells the state of the user who sent the request, which after a success equals
        // the value sent, even when the request changed nothing.
        EXPECT_EQ(ValueText(answer["result"]["post_like"]), steps[i].likeDislike);
    }
    // The like that is left is bob's, from the last step. Reading it from storage shows that the
    // answers were not counting on their own.
    EXPECT_EQ(b.storage.Posts(std::nullopt)[0].likeCount, 1);
}

TEST_P(ApiWall, MalformedLikeRequestsAndUnknownPostsAreRefusedWithoutWriting) {
    Backend b(GetParam());
    const std::string user = b.NewUser();
    const PostId post = b.Post(user);
    struct Case {
        std::string wallPostId;
        std::string likeDislike;
        int httpStatus;
    };
    // Anything but an exact "0" or "1", or a post id that is not a plain number, gives 400. 99999
    // is well formed but names no post, so it gives 404; real ids start at 2^32, as a test further
    // down checks.
    const std::vector<Case> cases = {
        {std::to_string(post), "2", 400},
        {std::to_string(post), "", 400},
        {std::to_string(post), "true", 400},
        {std::to_string(post), " 1", 400},
        {"", "1", 400},
        {"abc", "1", 400},
        {"-1", "1", 400},
        {std::to_string(post) + "x", "1", 400},
        {"99999", "1", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("wall_post_id=[" + c.wallPostId + "] like_dislike=[" + c.likeDislike + "]");
        const Answer answer = b.api.WallPostLikeDislike(
            Form{{"user_id", user}, {"wall_post_id", c.wallPostId}, {"like_dislike", c.likeDislike}});
        EXPECT_EQ(answer.httpStatus, c.httpStatus);
        EXPECT_EQ(FlagOf(Parse(answer)), "0");
    }
    // The post was there to be liked in the cases that failed only on like_dislike, so a count of
    // 0 shows that they were refused before writing.
    EXPECT_EQ(b.storage.Posts(std::nullopt)[0].likeCount, 0);
}

TEST_P(ApiCoupons, OnlyAnActiveCodeMatchedExactlyIsAccepted) {
    Backend b(GetParam());
    const std::string user = b.NewUser();
    b.storage.PutCoupon("SAVE15", 15);
    b.storage.PutCoupon("HALF", 12.5);
    b.storage.PutCoupon("GONE", 30);
    // The coupon stays stored but is no longer active, so the table expects the same answer for it
    // as for a code that does not exist.
    b.storage.DisableCoupon("GONE");
    struct Case {
        const char* typed;
        const char* flag;
        const char* discount;
    };
    // Case, spaces at either end and a missing last letter all count as a different code. The
    // percent sign and the quoted text would match if the code were used as a pattern or pasted
    // into a query.
    const std::vector<Case> cases = {
        {"SAVE15", "1", "15"}, {"HALF", "1", "12.5"},     {"save15", "0", "0"}, {"SAVE15 ", "0", "0"},
        {" SAVE15", "0", "0"}, {"SAVE1", "0", "0"},       {"GONE", "0", "0"},   {"", "0", "0"},
        {"%", "0", "0"},       {"' OR '1'='1", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed [") + c.typed + "]");
        const Json answer = Parse(b.api.CouponValidate(Form{{"user_id", user}, {"coupon_code", c.typed}}));
        EXPECT_EQ(FlagOf(answer), c.flag);
        EXPECT_TRUE(answer.contains("message"));
        // The code comes back just as it was typed, with its spaces, also when it is refused.
        EXPECT_EQ(answer["result"]["code"].get<std::string>(), c.typed);
        // The discount is compared as text, so 15 must come without a decimal part while 12.5
        // keeps its own. A refused code has the discount 0.
        EXPECT_EQ(ValueText(answer["result"]["discount"]), c.discount);
    }
}

TEST_P(ApiPurchases, APurchaseIsRecordedWithItsSlotAndTheCouponTextAsSent) {
    Backend b(GetParam());
    const std::string user = b.NewUser();
    // Purchases are stored under this internal key and not under the id the client sends, so the
    // test looks it up for the comparison below.
    const UserKey key = *b.storage.FindUser(*UserIdDigest(user));
    // No such coupon exists, yet the purchase succeeds. The space at the end of the code is there
    // to show that the text is not trimmed. Slots 34 and 0 are the two ends of the catalogue.
    const Json answer = Parse(b.api.ProductPurchase(
        Form{{"user_id", user}, {"coupon_code", "NEVER VALIDATED "}, {"cloth_id", "34"}}));
    EXPECT_EQ(FlagOf(answer), "1");
    EXPECT_EQ(ValueText(answer["result"]["cloth_id"]), "34");
    b.api.ProductPurchase(Form{{"user_id", user}, {"cloth_id", "0"}});  // no coupon field: empty text
    const auto purchases = b.storage.Purchases();
    ASSERT_EQ(purchases.size(), 2u);
    EXPECT_EQ(purchases[0].user, key);
    EXPECT_EQ(purchases[0].slot, 34);
    EXPECT_EQ(purchases[0].couponCode, "NEVER VALIDATED ");
    EXPECT_EQ(purchases[1].slot, 0);
    EXPECT_EQ(purchases[1].couponCode, "");
    EXPECT_GT(purchases[0].createdAt, 1'600'000'000);
}

// A report is accepted whatever the check finds; the findings go into the record next to it. Each
// case sends one report and compares both the answer and the newest stored purchase with the
// table.
TEST_P(ApiPurchases, TheRecordSaysWhatTheReportWasCheckedAgainstAndKeepsEveryReport) {
    Backend b(GetParam());
    b.storage.PutCoupon("SAVE15", 15);
    b.storage.PutCoupon("OLD", 50);
    b.storage.DisableCoupon("OLD");
    // The price is set too, so the slot 3 case can tell that the record holds the current price,
    // 120, and not an earlier one.
    b.storage.UpdateItem(3, 120, 0);  // not on offer
    const std::string user = b.NewUser();
    // The text is 255 + 2 + 4 = 261 bytes. A cut at 256 would keep the first byte of é only, so
    // the whole letter has to go and 255 bytes remain.
    const std::string longCode = std::string(255, 'x') + "\xc3\xa9tail";  // the cut falls inside é
    struct Case {
        std::string slot;
        std::string coupon;
        // In the order of the table: the price, whether the slot is on offer, the outcome of the
        // coupon check, the discount, and whether the code was shortened.
        PurchaseCheck check;
        std::string kept;
    };
    // Slot 7 is not changed by this test, so its price is read from the catalogue and not written
    // out here.
    const std::int64_t price7 = b.storage.Catalogue()[7].price;
    const std::vector<Case> cases = {
        {"7", "", {price7, true, CouponCheck::None, 0, false}, ""},
        {"7", "SAVE15", {price7, true, CouponCheck::Valid, 15, false}, "SAVE15"},
        {"7", "OLD", {price7, true, CouponCheck::Invalid, 0, false}, "OLD"},
        {"7", "save15", {price7, true, CouponCheck::Invalid, 0, false}, "save15"},
        {"3", "SAVE15", {120, false, CouponCheck::Valid, 15, false}, "SAVE15"},
        {"7", longCode, {price7, true, CouponCheck::Invalid, 0, true}, std::string(255, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot + " " + c.coupon.substr(0, 20));
        const Answer answer =
            b.api.ProductPurchase(Form{{"user_id", user}, {"coupon_code", c.coupon}, {"cloth_id", c.slot}});
        EXPECT_EQ(answer.httpStatus, 200);
        const Json json = Parse(answer);
        EXPECT_EQ(FlagOf(json), "1");
        EXPECT_EQ(ValueText(json["result"]["on_offer"]), c.check.onOffer ? "1" : "0");
        EXPECT_EQ(ValueText(json["result"]["coupon_valid"]), c.check.coupon == CouponCheck::Valid ? "1" : "0");
        // Purchases come oldest first, so the last one is the report just sent.
        const Purchase stored = b.storage.Purchases().back();
        EXPECT_EQ(stored.check, c.check);
        EXPECT_EQ(stored.couponCode, c.kept);
        EXPECT_EQ(ValueText(json["result"]["purchase_id"]), std::to_string(stored.id));
    }
    // Six reports give six records, although five of them are from the same user for the same
    // slot.
    EXPECT_EQ(b.storage.Purchases().size(), cases.size());
}

TEST_P(ApiPurchases, PurchaseAndPostIdsRevealNoCountAndTheWallKeepsItsOrder) {
    Backend b(GetParam());
    const std::string user = b.NewUser();
    std::vector<PostId> posts;
    for (int i = 0; i < 6; ++i) posts.push_back(b.Post(user));
    std::vector<std::int64_t> purchases;
    for (int i = 0; i < 6; ++i) {
        b.api.ProductPurchase(Form{{"user_id", user}, {"cloth_id", "1"}});
        purchases.push_back(b.storage.Purchases().back().id);
    }
    // The list of two pointers compiles only because PostId is the same type as std::int64_t. Both
    // kinds of id then go through the same checks.
    for (const auto* ids : {&posts, &purchases}) {
        for (const std::int64_t id : *ids) {
            // Far from any count, and exact as a JSON number in any client.
            EXPECT_GE(id, std::int64_t{1} << 32);
            // Up to 2^53 a double holds every whole number exactly, which matters for clients that
            // read JSON numbers as doubles.
            EXPECT_LT(id, std::int64_t{1} << 53);
        }
        EXPECT_EQ(std::set<std::int64_t>(ids->begin(), ids->end()).size(), ids->size());
        const auto [low, high] = std::minmax_element(ids->begin(), ids->end());
        // Six consecutive numbers would span only 5.
        EXPECT_GT(*high - *low, 1'000'000);  // not a run of consecutive numbers
    }
    // The wall and the purchase list still come in the order they were made.
    std::vector<PostId> wall;
    const Json answer = Parse(b.api.GetWallPost(Form{{"user_id", user}}));
    for (const Json& post : answer["result"])
        wall.push_back(std::stoll(ValueText(post["wall_post_id"])));
    // The wall runs newest first, so it must equal the posts read backwards. Since the ids do not
    // follow from a count, this order cannot be taken for granted from them.
    EXPECT_EQ(wall, std::vector<PostId>(posts.rbegin(), posts.rend()));
    std::vector<std::int64_t> listed;
    for (const Purchase& p : b.storage.Purchases()) listed.push_back(p.id);
    // Unlike the wall, the purchase list runs oldest first, so it is compared without reversing.
    EXPECT_EQ(listed, purchases);
}

TEST_P(ApiPurchases, ASlotOutsideTheCatalogueIsRefused) {
    Backend b(GetParam());
    const std::string user = b.NewUser();
    // 35 is one past the last slot, 34. The spaces, the sign and "1e1" would get through a lenient
    // number parser, and the last value is too large for 64 bits.
    for (const char* slot : {"35", "-1", "", "abc", "7 ", " 7", "1e1", "99999999999999999999"}) {
        SCOPED_TRACE(std::string("cloth_id [") + slot + "]");
        const Answer answer =
            b.api.ProductPurchase(Form{{"user_id", user}, {"coupon_code", ""}, {"cloth_id", slot}});
        EXPECT_EQ(answer.httpStatus, 400);
        EXPECT_EQ(FlagOf(Parse(answer)), "0");
    }
    // A refused slot leaves no record, unlike a known slot that is merely not on offer.
    EXPECT_TRUE(b.storage.Purchases().empty());
}

TEST_P(ApiUploads, AnAcceptedPictureIsStoredUnderAServerChosenNameWithItsExactBytes) {
    Backend b(GetParam());
    const std::string user = b.NewUser();
    const std::string png = testing::MakePng(64, 32);
    const Json answer = Parse(b.api.AddWallPost(Form{{"user_id", user}}, png));
    ASSERT_EQ(FlagOf(answer), "1");
    const auto files = testing::FilesIn(b.media.Folder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(MediaStore::IsPictureName(files[0]));
    // The file must hold the bytes that were sent, so the picture is checked but not encoded
    // again.
    EXPECT_EQ(testing::ReadFile(b.media.Folder() / files[0]), png);
    EXPECT_EQ(ValueText(answer["result"]["post_image"]), "https://tullo.example.org/tullo/media/" + files[0]);
    const auto posts = b.storage.Posts(std::nullopt);
    ASSERT_EQ(posts.size(), 1u);
    // The id and the picture name in the answer must lead to the stored post, or a client could
    // not find its own upload on the wall.
    EXPECT_EQ(ValueText(answer["result"]["wall_post_id"]), std::to_string(posts[0].id));
    EXPECT_EQ(posts[0].picture, files[0]);
}

TEST_P(ApiUploads, NonPngTruncatedOversizedOrMissingPicturesAreRefusedAndLeaveNoFile) {
    ApiSettings settings = Backend::DefaultSettings();
    // The limits are set low so that small pictures can exceed them: 65536 bytes for the upload,
    // and 1024 pixels each for width and height.
    settings.maxUploadBytes = 64 * 1024;
    settings.pngLimits = PngLimits{1024, 1024};
    Backend b(GetParam(), settings);
    const std::string user = b.NewUser();
    const std::string good = testing::MakePng(32, 32);
    std::string badCrc = good;
    // The signature takes 8 bytes, the chunk's length and type 4 each and its data 13, so the
    // checksum fills bytes 29 to 32. Changing byte 30 leaves the width and height as they were.
    badCrc[30] = static_cast<char>(badCrc[30] ^ 0x55);  // a byte of the header chunk's checksum
    std::string oversized = testing::MakePng(200, 200);
    // At 200 by 200 the picture is within the pixel limits, so only its byte size can get it
    // refused. If MakePng made it smaller than the limit, the 413 case would test nothing.
    ASSERT_GT(oversized.size(), settings.maxUploadBytes);

    struct Case {
        const char* what;
        std::optional<std::string> picture;
        int httpStatus;
    };
    // The cuts follow the PNG layout: 8 bytes are the signature alone, 20 end inside the header
    // chunk, and the last 12 are the whole end chunk. The JPEG text is given its length, 11,
    // because it contains zero bytes that would otherwise end it early.
    const std::vector<Case> cases = {
        {"no file part", std::nullopt, 400},
        {"empty file", std::string(), 415},
        {"text", std::string("hello, this is not a picture"), 415},
        {"JPEG signature", std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11), 415},
        {"PNG signature only", good.substr(0, 8), 415},
        {"truncated in the header", good.substr(0, 20), 415},
        {"truncated in the pixels", good.substr(0, good.size() / 2), 415},
        {"without its end chunk", good.substr(0, good.size() - 12), 415},
        {"corrupt header checksum", badCrc, 415},
        {"wider than allowed", testing::MakePng(1025, 1), 415},
        {"taller than allowed", testing::MakePng(1, 1025), 415},
        {"over the upload limit", oversized, 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nullopt stands for a form without a file and gives 400, while a file that is present but
        // empty gives 415. A plain string could not tell the two apart. The view points into the
        // table, which outlives the call.
        std::optional<std::string_view> picture;
        if (c.picture) picture = *c.picture;
        const Answer answer = b.api.AddWallPost(Form{{"user_id", user}}, picture);
        EXPECT_EQ(answer.httpStatus, c.httpStatus);
        EXPECT_EQ(FlagOf(Parse(answer)), "0");
    }
    // Checked once after all twelve refusals, so a file or post left behind by any one of them is
    // caught.
    EXPECT_TRUE(testing::FilesIn(b.media.Folder()).empty());
    EXPECT_TRUE(b.storage.Posts(std::nullopt).empty());
    // The largest picture within every limit still goes through.
    EXPECT_EQ(FlagOf(Parse(b.api.AddWallPost(Form{{"user_id", user}}, testing::MakePng(1024, 1)))), "1");
}

TEST_P(ApiHealth, HealthyOnceTheCatalogueIsThere) {
    Backend b(GetParam());
    const Answer answer = b.api.Health();
    EXPECT_EQ(answer.httpStatus, 200);
    // This answer is plain text and not JSON, so the body is compared directly instead of being
    // parsed for a flag.
    EXPECT_EQ(answer.body, "ok\n");
}

}  // namespace
}  // namespace server
