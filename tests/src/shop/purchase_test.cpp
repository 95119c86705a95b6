// Tapping item tiles and buying with coins: the purchase panel, what owned items do, the
// balance test, the keys a purchase records, the report the backend receives, coupons, and
// the purchases that must charge nothing.
#include "tests/src/shop/shop_fixture.h"

namespace game::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// What CouponPart() is expected to return after Buy when the item was charged, refused for lack of
// coins, already paid for, or never chosen.
const std::vector<std::string> kClearedCouponPart = {"", "", "", ""};

class PurchaseTest : public ShopTest {
protected:
    void SetUp() override { LoadScene(); }
    // The row's tap is a pointer to a Tullo member function, so a row goes through its own
    // handler. The index counts within the row, not within the catalogue.
    void Tap(const Row& r, int i) { (tullo().*r.tap)(i); }
    // Writes slot r.base + i of the price list with no bounds check, so the list must reach that
    // slot. Call it before Tap, which reads the price into the pending purchase.
    void SetPrice(const Row& r, int i, const std::string& price) { api().clothPrice[static_cast<std::size_t>(r.base + i)] = price; }
    int Coins() { return prefs().GetInt("COINS"); }
    // Every per-item key that is present, as "KEY=value".
    std::vector<std::string> ItemKeys() {
        // Keys come out row by row, with the bought keys before the owned ones and indexes rising.
        // Expected lists must be written in that order, because the tests compare whole vectors.
        std::vector<std::string> present;
        for (const Row& r : Rows())
            for (const char* word : {r.bought, r.owned})
                for (int i = 0; i < 5; ++i) {
                    const std::string key = word + std::to_string(i);
                    // Presence is tested rather than the value, so a key stored as 0 would be
                    // listed too.
                    if (prefs().HasKey(key)) present.push_back(key + "=" + std::to_string(prefs().GetInt(key)));
                }
        return present;
    }
    // The discount is pasted in as raw JSON, so a text value must bring its own quotes: "\"15\""
    // becomes "discount":"15". Script the answer before calling ValidateCoupon.
    void ScriptCoupon(const std::string& discountJson) {
        server.Answer("POST", "/tullo/api/couponValidate",
                      {.body = R"({"status":"1","message":"Coupon applied","result":{"code":"C","discount":)" + discountJson + "}}"});
    }
};

TEST_F(PurchaseTest, ATapOnAnUnownedItemOpensThePanelWithItsSlotsPriceAndItsPicture) {
    for (const Row& r : Rows()) {
        SCOPED_TRACE(r.name);
        // Closing the panel and clearing the log removes what the previous row's tap left, so the
        // checks below can be met only by this tap.
        Obj("/Canvas/PurchasePanel").SetActive(false);
        w.ClearLog();
        Tap(r, 3);
        // The default catalogue lists slot n at 100 + n. Necklace 3 is slot 25 + 3 = 28 and costs
        // 128.
        const int price = 100 + r.base + 3;
        EXPECT_TRUE(Shown("/Canvas/PurchasePanel"));
        EXPECT_EQ(LabelAt("/Canvas/PurchasePanel/Final").text, "FINAL PRICE : " + std::to_string(price));
        EXPECT_EQ(tullo().amountToPay, price);
        EXPECT_EQ(tullo().currentItemPurchase, static_cast<float>(price));
        EXPECT_EQ(tullo().itemName, r.name);
        EXPECT_EQ(PathOf(Obj("/Canvas/PurchasePanel/Item").GetComponent<engine::Image>()->sprite), PicturePath(r, 3));
        EXPECT_TRUE(LogHas("ALREADY PURCHASED NOT"));
    }
}

// The owned key alone decides what a tap does. Any value but 0 counts, even a negative one, while
// a bought key or a wrongly spelled owned key still leads to the purchase panel.
TEST_F(PurchaseTest, AnItemIsOwnedByAnyNonZeroValueOfItsOwnedKey) {
    struct Case {
        const char* key;
        int value;
        const char* category;
        int index;
        bool owned;
    };
    const Case cases[] = {
        {"SHIRTBUY1", 7, "shirt", 1, true},
        {"SHIRTBUY1", -3, "shirt", 1, true},
        {"SHIRTBUY1", 0, "shirt", 1, false},
        {"SHIRT2", 1, "shirt", 2, false},  // bought but not owned: offered for sale
        {"SUNGLASSBUY3", 1, "sunglass", 3, true},
        {"GLASSBUY3", 1, "sunglass", 3, false},
        {"NECKLACEBUY0", 2, "necklace", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + std::to_string(c.value));
        prefs().DeleteAll();
        Obj("/Canvas/PurchasePanel").SetActive(false);
        const Row& r = RowNamed(c.category);
        // The first case leaves shirt 1 on. Without this, the second case's tap on the same shirt
        // would take it off and the expected {1} would fail.
        TakeOffAll(r);
        prefs().SetInt(c.key, c.value);
        Tap(r, c.index);
        EXPECT_EQ(Shown("/Canvas/PurchasePanel"), !c.owned);
        EXPECT_EQ(Worn(r), (c.owned ? std::vector<int>{c.index} : std::vector<int>{}));
    }
}

TEST_F(PurchaseTest, TapsOnOwnedItemsPutThemOnSwapThemAndTakeOffAllButHandsAndEyebrows) {
    for (const Row& r : Rows()) {
        // Rows with an empty worn string sit out this sequence; the tap on an owned background has
        // its own test below.
        if (*r.worn == '\0') continue;
        SCOPED_TRACE(r.name);
        prefs().SetInt(std::string(r.owned) + "1", 1);
        prefs().SetInt(std::string(r.owned) + "3", 1);
        // What a second tap on the item being worn should leave: nothing where the row can be
        // taken off, the same item where it cannot, as with hands and eyebrows.
        const std::vector<int> offOr1 = r.takesOff ? std::vector<int>{} : std::vector<int>{1};
        const std::vector<int> offOr3 = r.takesOff ? std::vector<int>{} : std::vector<int>{3};
        w.ClearLog();

        // For rows that cannot be taken off this is already a swap, since they start with item 0
        // on; for the others it puts an item on a bare figure.
        Tap(r, 1);
        EXPECT_EQ(Worn(r), std::vector<int>{1});
        EXPECT_TRUE(LogHas("ALREADY PURCHASED"));
        Tap(r, 1);
        EXPECT_EQ(Worn(r), offOr1);
        Tap(r, 3);
        EXPECT_EQ(Worn(r), std::vector<int>{3});
        Tap(r, 1);
        EXPECT_EQ(Worn(r), std::vector<int>{1});
        Tap(r, 1);
        EXPECT_EQ(Worn(r), offOr1);
        Tap(r, 3);
        Tap(r, 3);
        EXPECT_EQ(Worn(r), offOr3);
        // The log text for an unowned item also begins with ALREADY PURCHASED, so the hidden panel
        // is what shows that these taps took the owned path.
        EXPECT_FALSE(Shown("/Canvas/PurchasePanel"));
    }
    EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(PurchaseTest, ATapOnAnOwnedBackgroundShowsItAtOnceAndKeepsThePendingPrice) {
    const Row& bg = RowNamed("bg");
    // Leaves a pending price of 105 (slot 5). Closing the panel does not drop it, and the tap on
    // the owned background changes itemName but not amountToPay.
    Tap(RowNamed("cap"), 0);
    Obj("/Canvas/PurchasePanel").SetActive(false);
    prefs().SetInt("BGBUY2", 1);
    Tap(bg, 2);
    EXPECT_EQ(PathOf(Obj("/Canvas/Background").GetComponent<engine::Image>()->sprite), BackgroundPath(2));
    EXPECT_FALSE(Shown("/Canvas/PurchasePanel"));
    EXPECT_TRUE(LogHas("ALREADY PURCHASED"));
    EXPECT_EQ(tullo().itemName, "bg");
    EXPECT_EQ(tullo().amountToPay, 105);  // still the cap's
}

TEST_F(PurchaseTest, ABalanceEqualToThePriceIsEnoughAndOneCoinLessIsNot) {
    struct Case {
        int coins;
        bool bought;
        int coinsAfter;
    };
    for (const Case& c : {Case{300, true, 0}, Case{299, false, 299}}) {
        SCOPED_TRACE(c.coins);
        // Wipes the balance as well as the item keys, so COINS has to be set after it. Were
        // SHIRTBUY4 left from the first case, the second tap would wear the shirt instead of
        // offering it.
        prefs().DeleteAll();
        server.ClearRequests();
        Obj("/Canvas/Nomoney").SetActive(false);
        prefs().SetInt("COINS", c.coins);
        const Row& shirt = RowNamed("shirt");
        TakeOffAll(shirt);
        SetPrice(shirt, 4, "300");
        Tap(shirt, 4);
        // The code is typed but not validated, so the price stays 300. It gives Buy something to
        // clear in both outcomes, including the refused one.
        TypeCoupon("NOPE");
        w.ClearLog();
        tullo().Buy();
        // The report leaves after the frame's commit, so the requests can be counted only once
        // everything has settled. The coins and keys change within Buy itself.
        Settle();

        EXPECT_EQ(Coins(), c.coinsAfter);
        EXPECT_EQ(Shown("/Canvas/Nomoney"), !c.bought);
        EXPECT_EQ(LogHas("NOT ENOUGH MONEY"), !c.bought);
        EXPECT_TRUE(LogHas("amount to pay = 300"));
        EXPECT_EQ(ItemKeys(), (c.bought ? std::vector<std::string>{"SHIRT4=1", "SHIRTBUY4=1"} : std::vector<std::string>{}));
        EXPECT_EQ(Worn(shirt), (c.bought ? std::vector<int>{4} : std::vector<int>{}));
        EXPECT_THAT(Reports(), SizeIs(c.bought ? 1 : 0));
        EXPECT_EQ(CouponPart(), kClearedCouponPart);
    }
}

// Index 1 of the necklace row is slot 25 + 1 = 26, which sets both the price of 126 and the
// reported cloth_id. Comparing the full key list also proves that no other item was marked.
TEST_F(PurchaseTest, BuyingTheNecklaceWithIndexOneReportsSlot26AndRecordsOnlyItsTwoKeys) {
    const Row& necklace = RowNamed("necklace");
    Tap(necklace, 1);
    tullo().Buy();
    Settle();

    EXPECT_EQ(Coins(), 300 - 126);
    EXPECT_EQ(LabelAt("/Canvas/Coins").text, "174");
    EXPECT_EQ(ItemKeys(), (std::vector<std::string>{"NECKLACE1=1", "NECKLACEBUY1=1"}));
    EXPECT_EQ(Worn(necklace), std::vector<int>{1});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Shown(Tag(necklace, i)), i != 1) << i;
    EXPECT_TRUE(LogHas("VAL = 26"));
    const auto reports = Reports();
    ASSERT_THAT(reports, SizeIs(1));
    EXPECT_EQ(reports[0].FieldNames(), (std::vector<std::string>{"user_id", "coupon_code", "cloth_id"}));
    EXPECT_EQ(reports[0].Field("user_id"), kUserId);
    EXPECT_EQ(reports[0].Field("coupon_code"), "");
    EXPECT_EQ(reports[0].Field("cloth_id"), "26");

    // The next tap on it takes it off instead of offering it again.
    Obj("/Canvas/PurchasePanel").SetActive(false);
    Tap(necklace, 1);
    EXPECT_FALSE(Shown("/Canvas/PurchasePanel"));
    EXPECT_THAT(Worn(necklace), IsEmpty());
}

TEST_F(PurchaseTest, AFifteenPercentCouponChargesOneHundredTwentyEightForOneHundredFiftyAndReportsTheTypedText) {
    const Row& cap = RowNamed("cap");
    SetPrice(cap, 2, "150");
    Tap(cap, 2);
    // The trailing space is deliberate: the text must reach both the validation request and the
    // report untrimmed. The scripted answer names the code "C", so a report built from the answer
    // would be noticed.
    TypeCoupon("SAVE15 ");
    ScriptCoupon("\"15\"");
    api().ValidateCoupon();
    Settle();
    // Fifteen percent of 150 is 22.5. The discount is expected as 22, which leaves 150 - 22 = 128
    // to pay.
    ASSERT_EQ(tullo().amountToPay, 128);
    EXPECT_EQ(LabelAt("/Canvas/PurchasePanel/Discount").text, "DISCOUNT : 150 - <color=red>22</color> = 128");

    tullo().Buy();
    Settle();
    EXPECT_EQ(Coins(), 300 - 128);
    const auto reports = Reports();
    ASSERT_THAT(reports, SizeIs(1));
    EXPECT_EQ(reports[0].Field("coupon_code"), "SAVE15 ");
    EXPECT_EQ(reports[0].Field("cloth_id"), "7");
    EXPECT_EQ(server.RequestsTo("/tullo/api/couponValidate")[0].Field("coupon_code"), "SAVE15 ");
    EXPECT_EQ(CouponPart(), kClearedCouponPart);
    EXPECT_EQ(LabelAt("/Canvas/PurchasePanel/Coupon/Text").text, "");
}

// The second Buy finds the bought key reading 1 and skips both charge and report. The single
// report counted at the end belongs to the first Buy, which is why its coupon field does not hold
// AGAIN.
TEST_F(PurchaseTest, BuyingAnItemAlreadyPaidForChargesAndReportsNothingButClearsTheCouponPart) {
    const Row& cap = RowNamed("cap");
    Tap(cap, 2);
    tullo().Buy();
    ASSERT_EQ(Coins(), 300 - 107);
    // The panel stays open; Buy is pressed again with a code typed.
    TypeCoupon("AGAIN");
    w.ClearLog();
    tullo().Buy();
    Settle();
    EXPECT_EQ(Coins(), 300 - 107);
    EXPECT_THAT(Reports(), SizeIs(1));
    EXPECT_EQ(Reports()[0].Field("coupon_code"), "");
    EXPECT_FALSE(LogHas("VAL = "));
    EXPECT_EQ(CouponPart(), kClearedCouponPart);
}

// The tap looks at the owned key and so offers the shirt, but Buy looks at the bought key, charges
// nothing and writes the missing owned key. From then on a tap wears it.
TEST_F(PurchaseTest, ABoughtKeyWithoutItsOwnedKeyIsRecordedAsOwnedWithoutAnotherCharge) {
    const Row& shirt = RowNamed("shirt");
    prefs().SetInt("SHIRT2", 1);
    Tap(shirt, 2);
    ASSERT_TRUE(Shown("/Canvas/PurchasePanel"));
    tullo().Buy();
    Settle();
    EXPECT_EQ(Coins(), 300);
    EXPECT_THAT(Reports(), IsEmpty());
    EXPECT_EQ(ItemKeys(), (std::vector<std::string>{"SHIRT2=1", "SHIRTBUY2=1"}));
    EXPECT_FALSE(Shown(Tag(shirt, 2)));

    Obj("/Canvas/PurchasePanel").SetActive(false);
    Tap(shirt, 2);
    EXPECT_FALSE(Shown("/Canvas/PurchasePanel"));
    EXPECT_EQ(Worn(shirt), std::vector<int>{2});
}

// Buy goes through the whole category, not just the tapped item: wherever a bought key reads
// exactly 1 it writes the owned key and hides the tag. Shirt 2 is therefore completed by buying
// shirt 0, while shirt 3 keeps its tag.
TEST_F(PurchaseTest, APurchaseInACategoryRecordsEveryBoughtItemOfItAsOwned) {
    const Row& shirt = RowNamed("shirt");
    prefs().SetInt("SHIRT2", 1);
    prefs().SetInt("SHIRT3", 5);  // not exactly 1: not counted as bought
    Tap(shirt, 0);
    tullo().Buy();
    EXPECT_EQ(ItemKeys(), (std::vector<std::string>{"SHIRT0=1", "SHIRT2=1", "SHIRT3=5", "SHIRTBUY0=1", "SHIRTBUY2=1"}));
    EXPECT_FALSE(Shown(Tag(shirt, 0)));
    EXPECT_FALSE(Shown(Tag(shirt, 2)));
    EXPECT_TRUE(Shown(Tag(shirt, 3)));
}

// The amount to pay may itself go negative, as with 100 less 150 % = -50; the floor of zero
// applies when Buy charges. The balance stays at 300 instead of growing to 350, yet the item is
// still recorded, worn and reported.
TEST_F(PurchaseTest, APriceToPayBelowZeroIsChargedAsZero) {
    struct Case {
        const char* what;
        const char* listed;
        const char* discount;  // a coupon validated before buying, or none
        int amountToPay;
    };
    const Case cases[] = {
        {"a 150 % coupon", "100", "\"150\"", -50},
        {"a negative listed price", "-20", nullptr, -20},
    };
    const Row& hands = RowNamed("hands");
    // Moves to another item for each case, because the one just bought is owned and a tap on it
    // would no longer open the panel.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.ClearRequests();
        SetPrice(hands, index, c.listed);
        Tap(hands, index);
        if (c.discount) {
            ScriptCoupon(c.discount);
            api().ValidateCoupon();
            Settle();
        }
        ASSERT_EQ(tullo().amountToPay, c.amountToPay);
        tullo().Buy();
        Settle();
        EXPECT_EQ(Coins(), 300);
        EXPECT_EQ(prefs().GetInt("HANDSBUY" + std::to_string(index)), 1);
        EXPECT_EQ(Worn(hands), std::vector<int>{index});
        EXPECT_THAT(Reports(), SizeIs(1));
        ++index;
    }
}

TEST_F(PurchaseTest, ThePanelOpensOnlyForAReachableSlotWithAWholeNumberPrice) {
    struct Case {
        const char* price;  // nullptr: the lists end before the slot
        const char* why;
    };
    // At most one sign is allowed and a digit must follow it; spaces are refused on either side.
    // 99999999999 is made of digits only but exceeds 2147483647, the largest 32-bit int, and gets
    // the same message.
    const Case cases[] = {
        {nullptr, "the catalogue has no price for slot 7"},
        {"12.5", "the price \"12.5\" of slot 7 is not a whole number"},
        {"abc", "is not a whole number"},
        {"", "is not a whole number"},
        {" 90", "is not a whole number"},
        {"90 ", "is not a whole number"},
        {"99999999999", "is not a whole number"},
        {"+", "is not a whole number"},
        {"+-5", "is not a whole number"},
        {"++5", "is not a whole number"},
    };
    const Row& cap = RowNamed("cap");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price ? c.price : "short lists");
        // Restores the list that the first case cuts short; otherwise SetPrice would write past
        // its end in the next one.
        SetDefaultCatalogue();
        // A pending purchase of another item whose panel was closed.
        Tap(RowNamed("shirt"), 1);
        Obj("/Canvas/PurchasePanel").SetActive(false);
        w.ClearLog();
        if (c.price) {
            SetPrice(cap, 2, c.price);
        } else {
            // Keeps slots 0 to 6, so cap 2, at slot 5 + 2 = 7, is the first one out of reach.
            api().clothPrice.resize(7);
        }
        Tap(cap, 2);
        EXPECT_FALSE(Shown("/Canvas/PurchasePanel"));
        EXPECT_TRUE(LogHas("PURCHASE PANEL NOT OPENED"));
        EXPECT_TRUE(LogHas(c.why));
        EXPECT_FALSE(LogHas("ALREADY PURCHASED NOT"));
        // Nothing is left pending: the shirt's price must not buy the cap, nor the shirt.
        EXPECT_EQ(tullo().amountToPay, 0);
        EXPECT_EQ(tullo().currentItemPurchase, 0.0f);
        EXPECT_EQ(tullo().itemName, "");
        // With the pending purchase dropped, Buy has nothing to act on, though the balance of 300
        // would cover the shirt's price.
        tullo().Buy();
        Settle();
        EXPECT_EQ(Coins(), 300);
        EXPECT_THAT(ItemKeys(), IsEmpty());
        EXPECT_THAT(Worn(cap), IsEmpty());
        EXPECT_THAT(Worn(RowNamed("shirt")), IsEmpty());
        EXPECT_THAT(Reports(), IsEmpty());
    }
}

// The label repeats the listed text, plus sign included, while the amount charged is the parsed
// number: 300 - 150 leaves 150.
TEST_F(PurchaseTest, APriceWrittenWithAPlusSignIsAWholeNumber) {
    const Row& cap = RowNamed("cap");
    SetPrice(cap, 2, "+150");
    Tap(cap, 2);
    EXPECT_TRUE(Shown("/Canvas/PurchasePanel"));
    EXPECT_EQ(tullo().amountToPay, 150);
    EXPECT_EQ(tullo().currentItemPurchase, 150.0f);
    EXPECT_EQ(LabelAt("/Canvas/PurchasePanel/Final").text, "FINAL PRICE : +150");
    tullo().Buy();
    EXPECT_EQ(Coins(), 150);
}

TEST_F(PurchaseTest, BuyBeforeAnyTileChargesAndReportsNothing) {
    TypeCoupon("EARLY");
    tullo().Buy();
    Settle();
    EXPECT_EQ(Coins(), 300);
    EXPECT_THAT(ItemKeys(), IsEmpty());
    EXPECT_THAT(Reports(), IsEmpty());
    EXPECT_EQ(CouponPart(), kClearedCouponPart);
    for (const Row& r : Rows()) {
        if (*r.worn == '\0') continue;
        // The starting outfit must be untouched: item 0 in rows that cannot be taken off, nothing
        // in the others.
        EXPECT_EQ(Worn(r), (r.takesOff ? std::vector<int>{} : std::vector<int>{0})) << r.name;
    }
}

}  // namespace
}  // namespace game::test
