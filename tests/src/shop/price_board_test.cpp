// The shop panels and their price boards: which tiles show, what their labels say, which
// sale tags are hidden, and what a board does with catalogue lists that are short or change.
#include <algorithm>

#include "src/backend/internet_check.h"
#include "tests/src/shop/shop_fixture.h"

namespace game::test {
namespace {

using ::testing::ElementsAre;

class PriceBoardTest : public ShopTest {
protected:
    void SetUp() override { LoadScene(); }
    InternetCheck& check() { return *Obj("/Net").GetComponent<InternetCheck>(); }
    void SetStatuses(const Row& r, std::vector<std::string> statuses) {
        for (int i = 0; i < 5; ++i) api().clothStatus[static_cast<std::size_t>(r.base + i)] = statuses[static_cast<std::size_t>(i)];
    }
    std::vector<bool> Tiles(const Row& r) {
        std::vector<bool> shown;
        for (int i = 0; i < 5; ++i) shown.push_back(Shown(Tile(r, i)));
        return shown;
    }
    std::vector<std::string> Labels(const Row& r) {
        std::vector<std::string> texts;
        for (int i = 0; i < 5; ++i) texts.push_back(LabelAt(Price(r, i)).text);
        return texts;
    }
    std::vector<bool> Tags(const Row& r) {
        std::vector<bool> shown;
        for (int i = 0; i < 5; ++i) shown.push_back(Shown(Tag(r, i)));
        return shown;
    }
    std::vector<bool> Panels() {
        return {Shown("/Canvas/Panels/Parts"), Shown("/Canvas/Panels/Accessories"), Shown("/Canvas/Panels/Clothes"),
                Shown("/Canvas/Panels/Backgrounds")};
    }
};

TEST_F(PriceBoardTest, OnlyTheStatusTextOneExactlyShowsATileAndItsPriceUnchanged) {
    const Row& cap = RowNamed("cap");
    const Row& glass = RowNamed("sunglass");
    SetStatuses(cap, {"1", "1", "0", "true", "01"});
    SetStatuses(glass, {"", " 1", "1 ", "1", "1"});
    api().clothPrice[5] = "150";
    api().clothPrice[6] = "not a number";
    Obj(Tile(cap, 0)).SetActive(false);  // shown again by the refresh

    tullo().Accessories();

    EXPECT_THAT(Tiles(cap), ElementsAre(true, true, false, false, false));
    EXPECT_THAT(Labels(cap), ElementsAre("150", "not a number", "old", "old", "old"));
    EXPECT_THAT(Tiles(glass), ElementsAre(false, false, false, true, true));
    EXPECT_THAT(Labels(glass), ElementsAre("old", "old", "old", "113", "114"));
    EXPECT_THAT(Labels(RowNamed("necklace")), ElementsAre("125", "126", "127", "128", "129"));
    EXPECT_TRUE(Shown("/Canvas/Loader"));
    EXPECT_THAT(Panels(), ElementsAre(false, true, false, false));

    // The refused probe shows the no-internet panel later; the board stays as it was filled.
    Settle();
    EXPECT_TRUE(Shown("/Canvas/Nointernet"));
    EXPECT_THAT(Tiles(cap), ElementsAre(true, true, false, false, false));
}

TEST_F(PriceBoardTest, EachPanelRefreshesOnlyItsOwnBoards) {
    struct Case {
        const char* panel;
        void (Tullo::*open)();
        std::vector<std::string> refreshed;
        std::vector<bool> panels;  // parts, accessories, clothes, backgrounds
    };
    const Case cases[] = {
        {"backgrounds", &Tullo::Background, {"bg"}, {false, false, false, true}},
        {"clothes", &Tullo::Clothes, {"shirt"}, {false, false, true, false}},
        {"accessories", &Tullo::Accessories, {"cap", "sunglass", "hands", "eyebrows", "necklace"}, {false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        for (const Row& r : Rows())
            for (int i = 0; i < 5; ++i) Obj(Tile(r, i)).SetActive(true);
        api().clothStatus.assign(35, "0");
        (tullo().*c.open)();
        for (const Row& r : Rows()) {
            const bool refreshed = std::find(c.refreshed.begin(), c.refreshed.end(), r.name) != c.refreshed.end();
            EXPECT_THAT(Tiles(r), ::testing::Each(!refreshed)) << r.name;
        }
        EXPECT_EQ(Panels(), c.panels);
    }
}

TEST_F(PriceBoardTest, TheBoardIsASnapshotOfTheListsWhenThePanelOpens) {
    // A probe that succeeds empties the lists and reloads them with new prices.
    std::string items;
    for (int slot = 0; slot < 35; ++slot) items += std::string(slot ? "," : "") + R"({"cloth_id":"c","price":"999","status":"1"})";
    server.Answer("GET", "/tullo/api/getClothes", {.body = R"({"status":"1","result":[)" + items + "]}"});
    server.Answer("GET", "/probe", {.body = "ok", .contentType = "text/plain"});
    check().probeUrl = server.Url("/probe");
    const Row& cap = RowNamed("cap");

    tullo().Accessories();
    Settle();
    ASSERT_EQ(api().clothPrice.size(), 35u);
    EXPECT_EQ(api().clothPrice[5], "999");
    EXPECT_FALSE(Shown("/Canvas/Loader"));  // hidden by the catalogue's arrival
    EXPECT_THAT(Labels(cap), ElementsAre("105", "106", "107", "108", "109"));

    tullo().Accessories();
    EXPECT_THAT(Labels(cap), ElementsAre("999", "999", "999", "999", "999"));
}

TEST_F(PriceBoardTest, TilesOfSlotsTheListsDoNotReachAreLeftAsTheyAre) {
    const Row& cap = RowNamed("cap");
    Obj(Tile(cap, 3)).SetActive(false);
    // Statuses reach slot 6, prices only slot 5: cap 0 is refreshed, cap 1 needs both lists.
    SetCatalogue({"0", "1", "2", "3", "4", "55"}, {"1", "1", "1", "1", "1", "1", "0"});
    tullo().Accessories();
    EXPECT_THAT(Tiles(cap), ElementsAre(true, true, true, false, true));
    EXPECT_THAT(Labels(cap), ElementsAre("55", "old", "old", "old", "old"));
    for (const char* name : {"sunglass", "hands", "eyebrows", "necklace"}) {
        EXPECT_THAT(Tiles(RowNamed(name)), ::testing::Each(true)) << name;
        EXPECT_THAT(Labels(RowNamed(name)), ::testing::Each("old")) << name;
    }

    // Emptied lists, as while a reload is in flight: every board keeps what it showed.
    api().ClearLists();
    tullo().Accessories();
    tullo().Clothes();
    tullo().Background();
    EXPECT_THAT(Labels(cap), ElementsAre("55", "old", "old", "old", "old"));
    EXPECT_THAT(Tiles(RowNamed("bg")), ::testing::Each(true));
    EXPECT_THAT(Labels(RowNamed("shirt")), ::testing::Each("old"));
}

TEST_F(PriceBoardTest, ASaleTagIsHiddenOnlyByItsBoughtKeyReadingExactlyOne) {
    const Row& glass = RowNamed("sunglass");
    api().clothStatus[14] = "0";       // not on offer: its tag is hidden all the same
    prefs().SetInt("GLASS4", 1);       // the sunglass bought key is spelled GLASS...
    prefs().SetInt("SUNGLASS3", 1);    // ...not SUNGLASS
    prefs().SetInt("SUNGLASSBUY2", 1); // an owned key alone hides nothing
    prefs().SetInt("SHIRT1", 7);       // not exactly 1
    prefs().SetInt("SHIRT2", 1);
    prefs().SetString("CAP0", "1");    // a text value reads as 0
    prefs().SetInt("BG4", 1);

    tullo().Accessories();
    tullo().Clothes();
    tullo().Background();
    EXPECT_THAT(Tags(glass), ElementsAre(true, true, true, true, false));
    EXPECT_FALSE(Shown(Tile(glass, 4)));
    EXPECT_THAT(Tags(RowNamed("shirt")), ElementsAre(true, true, false, true, true));
    EXPECT_THAT(Tags(RowNamed("cap")), ::testing::Each(true));
    EXPECT_THAT(Tags(RowNamed("bg")), ElementsAre(true, true, true, true, false));

    // A hidden tag is never shown again, even once its key no longer reads 1.
    prefs().SetInt("GLASS4", 0);
    tullo().Accessories();
    EXPECT_FALSE(Shown(Tag(glass, 4)));
}

class NoBackendShopTest : public ShopTest {
protected:
    void SetUp() override { LoadSceneWithoutBackend(); }
};

// Without a backend address the shop has nothing to load: no loader that never goes away, no
// probe, and one explanation instead of a board of "--" prices nobody explains.
TEST_F(NoBackendShopTest, TheShopSaysOnceThatNoBackendIsSet) {
    tullo().Accessories();
    EXPECT_TRUE(Shown("/Canvas/NoBackend"));
    EXPECT_FALSE(Shown("/Canvas/Loader"));
    EXPECT_TRUE(Shown("/Canvas/Panels/Accessories"));
    EXPECT_TRUE(LogHas("the shop has no backend to ask for prices: set base-url"));

    Obj("/Canvas/NoBackend").SetActive(false);  // the player taps OK
    w.ClearLog();
    tullo().Clothes();
    tullo().Background();
    w.Frames(10);
    EXPECT_FALSE(Shown("/Canvas/NoBackend"));
    EXPECT_FALSE(Shown("/Canvas/Loader"));
    EXPECT_FALSE(LogHas("no backend"));
    EXPECT_FALSE(LogHas("Internet"));  // no probe was started
}

}  // namespace
}  // namespace game::test
