// What one purchase writes reaches the store file in one commit at the end of its frame:
// a process that dies mid-frame never leaves coins paid without the item, or the reverse.

#include <filesystem>

#include "engine/core/world.h"
#include "tests/src/shop/shop_fixture.h"
#include "tests/harness/temp_folder.h"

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

}  // namespace
}  // namespace game::test
