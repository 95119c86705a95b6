// The kept getClothes answer: built once, rebuilt when the catalogue changes, whoever changes
// it (another server or an admin command on the same database), within the check interval.
#include <gtest/gtest.h>

#include "server/catalogue_cache.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using namespace std::chrono_literals;

using CatalogueCacheRules = testing::StorageTest;
INSTANTIATE_TEST_SUITE_P(Storage, CatalogueCacheRules, ::testing::Values(testing::TestStorage()),
                         testing::StorageKindName);

// A cache whose clock the test moves, encoding "slot:price:status;" per item and counting
// how often it encodes.
struct CacheUnderTest {
    // Both callbacks capture this, so the object must stay where it was constructed. A copy would
    // still count encodings and read the clock in the original.
    CacheUnderTest(Storage& storage, std::chrono::milliseconds interval)
        : cache(
              storage, interval,
              [this](const std::vector<CatalogueItem>& items) {
                  ++encoded;
                  std::string text;
                  for (const CatalogueItem& item : items) {
                      text += std::to_string(item.slot) + ":" + std::to_string(item.price) + ":" +
                              std::to_string(item.status) + ";";
                  }
                  return text;
              },
              [this] { return now; }) {}

    std::chrono::steady_clock::time_point now{};
    int encoded = 0;
    // Declared last because members are initialised in declaration order: the callbacks handed to
    // its constructor read now and encoded, which must exist by then.
    CatalogueCache cache;
};

TEST_P(CatalogueCacheRules, AChangeThroughAnotherConnectionIsServedOnceTheIntervalHasPassed) {
    const testing::TestDatabase db(GetParam());
    const auto server = db.Open(2);
    const auto admin = db.Open(1);  // as another process on the same database
    ASSERT_TRUE(server->SeedCatalogue({{0, 10, 1}, {1, 20, 1}}));
    CacheUnderTest t(*server, 1000ms);

    EXPECT_EQ(*t.cache.Body(), "0:10:1;1:20:1;");
    // Five intervals pass, so the catalogue is due to be checked again. The count of 1 below shows
    // that an unchanged version costs no new encoding.
    t.now += 5000ms;
    EXPECT_EQ(*t.cache.Body(), "0:10:1;1:20:1;");
    EXPECT_EQ(t.encoded, 1) << "an unchanged catalogue is not encoded again";

    ASSERT_TRUE(admin->UpdateItem(1, 99, 0));
    // The last check was made at 5000 ms. This step puts the clock at 5999, one short of the 1000
    // ms interval, and the next one at 6000: an elapsed time equal to the interval already counts
    // as passed.
    t.now += 999ms;
    EXPECT_EQ(*t.cache.Body(), "0:10:1;1:20:1;") << "within the interval the kept answer is served";
    t.now += 1ms;
    EXPECT_EQ(*t.cache.Body(), "0:10:1;1:99:0;") << "a second after the last check";
    // An empty price leaves the stored price alone, so slot 0 goes from 0:10:1 to 0:10:0.
    ASSERT_TRUE(admin->UpdateItem(0, std::nullopt, 0));
    t.now += 1000ms;
    EXPECT_EQ(*t.cache.Body(), "0:10:0;1:99:0;");
    // One encoding for the first request and one after each of the two updates.
    EXPECT_EQ(t.encoded, 3);
}

TEST_P(CatalogueCacheRules, WithoutAnIntervalEveryRequestSeesEveryKindOfChange) {
    const testing::TestDatabase db(GetParam());
    const auto server = db.Open(2);
    const auto admin = db.Open(1);
    // The clock is never moved in this test, so with an interval of zero a check must be due even
    // when no time has passed.
    CacheUnderTest t(*server, 0ms);
    // An empty catalogue still gives a string that can be dereferenced, not a null pointer.
    EXPECT_EQ(*t.cache.Body(), "");  // no catalogue yet
    ASSERT_TRUE(admin->SeedCatalogue({{0, 5, 1}}));
    EXPECT_EQ(*t.cache.Body(), "0:5:1;");
    ASSERT_TRUE(admin->UpdateItem(0, 7, std::nullopt));
    EXPECT_EQ(*t.cache.Body(), "0:7:1;");
    // Writing the same values again is still a change of the version: at worst one rebuild.
    ASSERT_TRUE(admin->UpdateItem(0, 7, 1));
    EXPECT_EQ(*t.cache.Body(), "0:7:1;");
    EXPECT_FALSE(admin->UpdateItem(3, 1, 1));  // no such slot
    // Read after the refused update but before the next request, so a rebuild caused by that
    // update would show as a difference. The rewrite of equal values was already taken up by the
    // request above.
    const int before = t.encoded;
    EXPECT_EQ(*t.cache.Body(), "0:7:1;");
    EXPECT_EQ(t.encoded, before);
}

TEST_P(CatalogueCacheRules, TheVersionGrowsWithEveryCatalogueWriteAndOnlyThen) {
    const testing::TestDatabase db(GetParam());
    const auto a = db.Open(1);
    const auto b = db.Open(1);
    const std::int64_t start = a->CatalogueVersion();
    ASSERT_TRUE(b->SeedCatalogue({{0, 1, 1}, {1, 2, 1}}));
    // The writes go through b and the version is read through a, so a counter kept inside one
    // connection would not pass.
    const std::int64_t seeded = a->CatalogueVersion();
    EXPECT_GT(seeded, start);
    const UserKey user = b->AddUser("digest", 1);
    const PostId post = b->AddPost(user, "p.png", 1);
    b->SetLike(user, post, true);
    b->PutCoupon("C", 10);
    EXPECT_EQ(a->CatalogueVersion(), seeded) << "other tables leave the catalogue's version alone";
    ASSERT_TRUE(b->UpdateItem(1, 3, std::nullopt));
    EXPECT_GT(a->CatalogueVersion(), seeded);
}

TEST(CatalogueCache, WhenTheCheckFailsTheRequestFailsAndTheNextOneTriesAgain) {
    const testing::TestDatabase db(testing::StorageKind::Sqlite);
    const auto storage = db.Open(1);
    ASSERT_TRUE(storage->SeedCatalogue({{0, 10, 1}}));
    bool failing = true;
    CatalogueCache cache(
        *storage, 0ms,
        [&](const std::vector<CatalogueItem>& items) -> std::string {
            // The exception leaves the encoder while Body is running and must reach the caller.
            // The flag is captured by reference, so clearing it lets the same cache succeed on the
            // next call, which shows that the failed attempt was not kept as an answer.
            if (failing) throw StorageError("encoding failed");
            return std::to_string(items.size());
        });
    EXPECT_THROW(cache.Body(), StorageError);
    failing = false;
    EXPECT_EQ(*cache.Body(), "1");
}

}  // namespace
}  // namespace server
