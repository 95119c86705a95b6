// What every storage must do, run over the storage kind of this test binary: persistence,
// text kept byte for byte, coupons, catalogue changes and removing posts.
#include <gtest/gtest.h>

#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::TestDatabase;

using StorageRules = testing::StorageTest;
// One run covers a single storage kind, which TestStorage takes from the environment; covering
// both takes two runs. The case names do not tell the kind.
INSTANTIATE_TEST_SUITE_P(Storage, StorageRules, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);

// The first storage is closed at the end of the inner block, so the second can only find what was
// really stored. Both come from the same TestDatabase, which leads each Open to the same data.
TEST_P(StorageRules, EverythingWrittenIsThereAfterReopening) {
    const TestDatabase db(GetParam());
    PostId post = 0;
    {
        const auto opened = db.Open();
        Storage& storage = *opened;
        ASSERT_TRUE(storage.SeedCatalogue(std::vector<CatalogueItem>{{0, 10, 1}, {1, 20, 0}}));
        const UserKey user = storage.AddUser("digest-1", 100);
        post = storage.AddPost(user, "a.png", 200);
        // SetLike returns the post's like count after the change.
        ASSERT_EQ(storage.SetLike(user, post, true), 1);
        storage.PutCoupon("C", 5);
        storage.AddPurchase(user, 1, "C", 300);
    }
    const auto reopened = db.Open();
    Storage& storage = *reopened;
    EXPECT_EQ(storage.Catalogue(), (std::vector<CatalogueItem>{{0, 10, 1}, {1, 20, 0}}));
    EXPECT_FALSE(storage.SeedCatalogue(std::vector<CatalogueItem>{{0, 99, 1}}));  // only while empty
    EXPECT_EQ(storage.Catalogue()[0].price, 10);
    const auto user = storage.FindUser("digest-1");
    ASSERT_TRUE(user.has_value());
    const auto posts = storage.Posts(*user);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].likedByViewer);
    EXPECT_EQ(posts[0].likeCount, 1);
    ASSERT_TRUE(storage.FindActiveCoupon("C").has_value());
    ASSERT_EQ(storage.Purchases().size(), 1u);
    EXPECT_EQ(storage.Purchases()[0].createdAt, 300);
}

TEST_P(StorageRules, QuotesSqlLookingTextAndNonAsciiAreKeptByteForByte) {
    const TestDatabase db(GetParam());
    const auto opened = db.Open();
    Storage& storage = *opened;
    const UserKey user = storage.AddUser("d", 1);
    // The text with the NUL byte gives its length, 10, because a plain C string would end after
    // "nul". The last text is not valid UTF-8, so a storage that checks or converts encodings
    // would fail on it.
    const std::vector<std::string> texts = {
        "O'Brien \"quoted\"",           "x'); DROP TABLE coupons; --",
        "%_*? LIKE wildcards",          "Grüße, 日本語, emoji \xF0\x9F\x8E\x89",
        std::string("nul\0inside", 10), "  spaces around  ",
        "\xff\xfe not UTF-8",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        storage.PutCoupon(text, 20);
        const auto found = storage.FindActiveCoupon(text);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->code, text);
        storage.AddPurchase(user, 2, text, 5);
        EXPECT_EQ(storage.Purchases().back().couponCode, text);
    }
    // Taken as a LIKE pattern, "%" would match every coupon stored above. The count after it shows
    // that each text made a row of its own, with no two treated as equal.
    EXPECT_FALSE(storage.FindActiveCoupon("%").has_value());  // no pattern matching
    EXPECT_EQ(storage.Coupons().size(), texts.size());
}

// PutCoupon on an existing code overwrites its percentage and makes it active again. Disabling
// keeps the row, so a single coupon is left after all the steps. DisableCoupon returns false for a
// code that was never stored.
TEST_P(StorageRules, CouponsCanBeReplacedDisabledAndReactivated) {
    const TestDatabase db(GetParam());
    const auto opened = db.Open();
    Storage& storage = *opened;
    storage.PutCoupon("A", 10);
    storage.PutCoupon("A", 25);
    EXPECT_EQ(storage.FindActiveCoupon("A")->percent, 25);
    EXPECT_TRUE(storage.DisableCoupon("A"));
    EXPECT_FALSE(storage.FindActiveCoupon("A").has_value());
    EXPECT_FALSE(storage.DisableCoupon("B"));
    storage.PutCoupon("A", 30);
    EXPECT_EQ(storage.FindActiveCoupon("A")->percent, 30);
    ASSERT_EQ(storage.Coupons().size(), 1u);
}

TEST_P(StorageRules, ItemsChangeOnlyTheGivenFields) {
    const TestDatabase db(GetParam());
    const auto opened = db.Open();
    Storage& storage = *opened;
    storage.SeedCatalogue({{0, 10, 1}, {1, 20, 1}});
    // nullopt leaves a field as it is. Item 1 gets price 25 and keeps its 1, while item 0 keeps
    // price 10 and has its last field set to 0.
    EXPECT_TRUE(storage.UpdateItem(1, 25, std::nullopt));
    EXPECT_TRUE(storage.UpdateItem(0, std::nullopt, 0));
    EXPECT_FALSE(storage.UpdateItem(34, 5, 1));  // not in this catalogue
    EXPECT_EQ(storage.Catalogue(), (std::vector<CatalogueItem>{{0, 10, 0}, {1, 25, 1}}));
    EXPECT_THROW(storage.UpdateItem(0, -5, std::nullopt), StorageError);  // the schema keeps prices >= 0
}

TEST_P(StorageRules, RemovingAPostTakesItsLikesAndGivesItsPicture) {
    const TestDatabase db(GetParam());
    const auto opened = db.Open();
    Storage& storage = *opened;
    const UserKey a = storage.AddUser("a", 1);
    const UserKey b = storage.AddUser("b", 1);
    const PostId kept = storage.AddPost(a, "kept.png", 1);
    // Removing the newest post is the hard case for the id check at the end: a plain SQLite rowid
    // is the largest present plus one, which would hand the same id out again.
    const PostId removed = storage.AddPost(a, "gone.png", 2);
    storage.SetLike(b, removed, true);
    storage.SetLike(b, kept, true);
    // The picture's name is returned because the row that held it is gone afterwards. A second
    // removal gives nullopt, and so does a like on the removed post, which must not leave a like
    // without a post.
    EXPECT_EQ(storage.RemovePost(removed), "gone.png");
    EXPECT_EQ(storage.RemovePost(removed), std::nullopt);
    EXPECT_EQ(storage.SetLike(b, removed, true), std::nullopt);
    const auto records = storage.PostRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, kept);
    // The like on the other post is untouched: only the removed post's likes went.
    EXPECT_EQ(records[0].likeCount, 1);
    // A new post does not get the id of a removed one, so a client's old id cannot hit it.
    EXPECT_NE(storage.AddPost(a, "new.png", 3), removed);
}

}  // namespace
}  // namespace server
