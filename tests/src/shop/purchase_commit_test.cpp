// What one purchase writes reaches the store file in one commit at the end of its frame:
// a process that dies mid-frame never leaves coins paid without the item, or the reverse. Only a
// purchase so saved is reported, once; one the disk could not take is undone and the player told;
// and a report that could not leave is kept in the saved game until the backend answers again.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "engine/core/world.h"
#include "src/backend/purchase_report_queue.h"
#include "tests/src/shop/shop_fixture.h"
#include "tests/support/dropping_http_server.h"
#include "tests/harness/temp_folder.h"
#include "tests/support/full_disk.h"

namespace game::test {
namespace {

namespace fs = std::filesystem;

class PurchaseCommitTest : public ShopTest {
protected:
    void SetUp() override {
        engine::SetUpPrefs(w.world(), engine::Prefs::Open(File(), {}));
    }
    void TearDown() override {
        engine::SetUpPrefs(w.world(), engine::Prefs::InMemory());  // closes the file first
    }
    fs::path File() const { return dir_ / "prefs.sqlite3"; }
    // The store as another process would find it on disk now.
    std::unique_ptr<engine::Prefs> OnDisk() const { return engine::Prefs::Open(File(), {}); }
    // The reports kept for later, as the game reads them now.
    std::vector<PurchaseReport> Kept() {
        return ReadPurchaseReports(prefs().GetString(kUnsentPurchasesKey)).value_or(std::vector<PurchaseReport>{{"unreadable", -1}});
    }
    void BuyNecklaceOne() {
        tullo().PurchaseNecklace(1);
        tullo().Buy();
    }
    void PointBackendAt(const std::string& apiUrl) { api().Baseurl = apiUrl; }
    std::vector<std::string> ItemKeysOf(engine::Prefs& store, const Row& r) {
        std::vector<std::string> present;
        for (const char* word : {r.bought, r.owned})
            for (int i = 0; i < 5; ++i)
                if (store.HasKey(word + std::to_string(i))) present.push_back(word + std::to_string(i));
        return present;
    }

    engine::test::FullDisk disk;  // made before the store is opened, so the store's files go through it
    const engine::test::TempFolder temp_;
    const fs::path dir_ = temp_.Path();
};

TEST_F(PurchaseCommitTest, EveryKeyOfOnePurchaseLandsOnDiskInTheCommitOfItsFrame) {
    LoadScene();
    ASSERT_EQ(OnDisk()->GetInt("COINS"), 300);

    tullo().PurchaseNecklace(1);
    w.Frames(1);

    // Just before the end of the frame in which Buy runs, none of its writes is on disk yet.
    bool buyFrame = false;
    bool checkedBeforeCommit = false;
    w.world().AddHook(engine::Phase::EndOfFrame, [&] {
        if (!buyFrame) return;
        buyFrame = false;
        checkedBeforeCommit = true;
        EXPECT_EQ(prefs().GetInt("COINS"), 300 - 126);  // Buy has run in this frame
        const auto disk = OnDisk();
        EXPECT_EQ(disk->GetInt("COINS"), 300);
        EXPECT_FALSE(disk->HasKey("NECKLACE1"));
        EXPECT_FALSE(disk->HasKey("NECKLACEBUY1"));
    });
    buyFrame = true;
    tullo().Invoke("Buy", 0);  // as the buy control calls it, within the next frame
    w.Frames(1);
    ASSERT_TRUE(checkedBeforeCommit);

    const auto disk = OnDisk();
    EXPECT_EQ(disk->GetInt("COINS"), 300 - 126);
    EXPECT_EQ(disk->GetInt("NECKLACE1"), 1);
    EXPECT_EQ(disk->GetInt("NECKLACEBUY1"), 1);
    EXPECT_FALSE(prefs().HasPendingChanges());
}

TEST_F(PurchaseCommitTest, AReportGoesOutOnlyOnceItsPurchaseIsOnDiskAndTakenOutOfTheQueue) {
    LoadScene();
    struct SeenOnDisk {
        int coins = 0;
        int necklace = 0;
        std::string queue;
    };
    std::mutex mutex;
    std::vector<SeenOnDisk> seen;
    server.AnswerWith("POST", "/tullo/api/productPurchase", [&](const RecordedRequest&) {
        const auto disk = OnDisk();
        const std::lock_guard lock(mutex);
        seen.push_back({disk->GetInt("COINS"), disk->GetInt("NECKLACE1"), disk->GetString(kUnsentPurchasesKey)});
        return ScriptedAnswer{.body = R"({"status":"1"})"};
    });

    bool buyFrame = true;
    std::size_t inFlightBeforeCommit = 99;
    w.world().AddHook(engine::Phase::EndOfFrame, [&] {
        if (!buyFrame) return;
        buyFrame = false;
        inFlightBeforeCommit = http->InFlight();
    });
    tullo().PurchaseNecklace(1);
    tullo().Invoke("Buy", 0);  // as the buy control calls it, within the next frame
    w.Frames(1);
    EXPECT_EQ(inFlightBeforeCommit, 0u) << "the report was handed over before the purchase was saved";
    Settle();

    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Field("cloth_id"), "26");
    const std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].coins, 300 - 126);
    EXPECT_EQ(seen[0].necklace, 1);
    EXPECT_EQ(seen[0].queue, "[]") << "taken out of the queue, and saved so, before it was sent";
}

TEST_F(PurchaseCommitTest, APurchaseTheDiskCannotTakeIsUndoneNotReportedAndThePlayerIsTold) {
    LoadScene();
    const Row& necklace = RowNamed("necklace");
    TakeOffAll(necklace);
    disk.Fill();
    BuyNecklaceOne();
    EXPECT_EQ(LabelAt("/Canvas/Coins").text, "174");  // charged on screen until the end of the frame
    w.Frames(1);

    EXPECT_EQ(prefs().GetInt("COINS"), 300);
    EXPECT_EQ(LabelAt("/Canvas/Coins").text, "300");
    EXPECT_THAT(ItemKeysOf(prefs(), necklace), ::testing::IsEmpty());
    EXPECT_THAT(Worn(necklace), ::testing::IsEmpty());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Shown(Tag(necklace, i))) << i;
    EXPECT_FALSE(prefs().HasKey(kUnsentPurchasesKey));
    EXPECT_FALSE(prefs().HasPendingChanges()) << "put back as the file holds it: nothing left to fail every frame";
    // Told on the purchase panel, which is shown again with the price.
    EXPECT_TRUE(Shown("/Canvas/PurchasePanel"));
    EXPECT_EQ(CouponPart(), (std::vector<std::string>{"", "Purchase not saved. Coins returned.", "FINAL PRICE : 126",
                                                      "The disk is full: free space, retry."}));
    EXPECT_TRUE(w.world().log().Contains("the purchase of necklace 1 could not be saved, so it was undone"));
    Settle();
    EXPECT_THAT(Reports(), ::testing::IsEmpty());

    // With space again, the same purchase goes through and is reported once.
    disk.Free();
    tullo().Buy();
    Settle();
    EXPECT_EQ(prefs().GetInt("COINS"), 174);
    EXPECT_EQ(Reports().size(), 1u);
    const auto onDisk = OnDisk();
    EXPECT_EQ(onDisk->GetInt("COINS"), 174);
    EXPECT_EQ(ItemKeysOf(*onDisk, necklace), (std::vector<std::string>{"NECKLACE1", "NECKLACEBUY1"}));
}

TEST_F(PurchaseCommitTest, AReportThatCouldNotLeaveIsKeptAcrossARestartAndSentOnceWhenTheBackendAnswers) {
    LoadScene();
    PointBackendAt(refused.Url("/tullo/api/"));
    TypeCoupon("SAVE15");
    BuyNecklaceOne();
    Settle();
    // The purchase stands; its report waits in the saved game.
    EXPECT_EQ(prefs().GetInt("COINS"), 300 - 126);
    EXPECT_EQ(prefs().GetInt("NECKLACEBUY1"), 1);
    EXPECT_EQ(Kept(), (std::vector<PurchaseReport>{{"SAVE15", 26}}));
    EXPECT_TRUE(w.world().log().Contains("did not reach the backend; it is kept"));
    EXPECT_EQ(ReadPurchaseReports(OnDisk()->GetString(kUnsentPurchasesKey)), Kept());

    // The next start finds it on disk; the backend answers the start-up sync, and it goes out.
    std::mutex mutex;
    std::vector<std::string> received;  // "coupon_code cloth_id" of every report
    server.AnswerWith("POST", "/tullo/api/productPurchase", [&](const RecordedRequest& r) {
        const std::lock_guard lock(mutex);
        received.push_back(r.Field("coupon_code") + " " + r.Field("cloth_id"));
        return ScriptedAnswer{.body = R"({"status":"1"})"};
    });
    // The store as the next start reads it from the file; the backend is back and answers a sync.
    engine::SetUpPrefs(w.world(), OnDisk());
    ASSERT_EQ(Kept(), (std::vector<PurchaseReport>{{"SAVE15", 26}}));
    PointBackendAt(server.Url("/tullo/api/"));
    api().Mydata();
    Settle();
    EXPECT_EQ(Kept(), std::vector<PurchaseReport>{});
    api().Mydata();
    Settle();
    const std::lock_guard lock(mutex);
    EXPECT_EQ(received, std::vector<std::string>{"SAVE15 26"}) << "sent once";
}

TEST_F(PurchaseCommitTest, AKeptReportIsSentOnceWhileAnswersKeepArrivingDuringItsFlight) {
    LoadScene();
    PointBackendAt(refused.Url("/tullo/api/"));
    BuyNecklaceOne();
    Settle();
    ASSERT_EQ(Kept().size(), 1u);

    PointBackendAt(server.Url("/tullo/api/"));
    server.Answer("POST", "/tullo/api/productPurchase", ScriptedAnswer{.body = R"({"status":"1"})", .delay = std::chrono::milliseconds(150)});
    // Answers arriving one after another, each a reason to send what is kept.
    for (int i = 0; i < 4; ++i) {
        api().Mydata();
        w.Frames(3);
    }
    Settle();
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Field("cloth_id"), "26");
    EXPECT_EQ(reports[0].Field("user_id"), kUserId);
    EXPECT_EQ(Kept(), std::vector<PurchaseReport>{});
}

TEST_F(PurchaseCommitTest, AReportWhoseConnectionDroppedAfterTheBackendReadItIsNeverSentAgain) {
    engine::test::DroppingHttpServer dropping;
    LoadScene();
    PointBackendAt(dropping.Url("/tullo/api/"));
    BuyNecklaceOne();
    Settle();
    EXPECT_EQ(dropping.RequestsTo("/tullo/api/productPurchase"), 1u);
    EXPECT_EQ(Kept(), std::vector<PurchaseReport>{}) << "it may have been recorded: not kept for another try";

    PointBackendAt(server.Url("/tullo/api/"));
    api().Mydata();
    Settle();
    EXPECT_THAT(Reports(), ::testing::IsEmpty());
    EXPECT_EQ(dropping.RequestsTo("/tullo/api/productPurchase"), 1u);
}

}  // namespace
}  // namespace game::test
