// Coupons and purchase reports over real HTTP: the discount arithmetic and the panel's
// texts, rejected and unreadable answers, and the fields the backend receives.
#include "tests/src/backend/backend_fixture.h"

namespace game::test {
namespace {

using ::testing::ElementsAre;
using Field = std::pair<std::string, std::string>;

// Each test starts with start-up finished for user "u-1" and with the request record and log
// emptied, so what it counts comes from its own calls.
class CouponTest : public BackendTest {
protected:
    // The identity and answers go in before the scene because start-up consumes them. Clearing
    // comes after Settle; otherwise the start-up requests and their log lines would show up in the
    // tests' exact comparisons.
    void SetUp() override {
        StoreIdentity("u-1");
        ScriptSync();
        LoadScene();
        Settle();
        server.ClearRequests();
        w.ClearLog();
    }
    Tullo& tullo() { return *Obj("/Main").GetComponent<Tullo>(); }
    // Opens the panel on an item at `listed` coins, types `code` and validates it against `answer`.
    void Validate(float listed, const std::string& code, const std::string& answer) {
        // Sets the state an opened panel would have. The listed price keeps its fraction while the
        // amount to pay is cut to a whole number: 12.5 gives 12.5 and 12.
        tullo().currentItemPurchase = listed;
        tullo().amountToPay = static_cast<int>(listed);
        LabelAt("/Canvas/Panel/Coupon").text = code;
        // The answer must be scripted before ValidateCoupon sends its request, and Settle must
        // follow before the panel is read.
        server.Answer("POST", "/tullo/api/couponValidate", JsonAnswer(answer));
        api().ValidateCoupon();
        Settle();
    }
    std::string Message() { return LabelAt("/Canvas/Panel/Message").text; }
    std::string Breakdown() { return LabelAt("/Canvas/Panel/Discount").text; }
    std::string Final() { return LabelAt("/Canvas/Panel/Final").text; }
};

// The discount is pasted in as raw JSON, so the caller chooses between a string ("\"15\"") and a
// bare number. The answer's code is "SAVE" whatever was typed.
std::string Accepted(const std::string& discountJson) {
    return R"({"status":"1","message":"ok","result":{"code":"SAVE","discount":)" + discountJson + "}}";
}

// One answer with the panel texts and amount expected from it. The amount is whole coins, while
// the final text may show a fraction.
struct PriceCase {
    float listed;
    const char* answer;
    const char* message;
    const char* breakdown;
    const char* final;
    int amount;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PriceCase. Failures then show the case in words instead of raw bytes.
void PrintTo(const PriceCase& c, std::ostream* out) { *out << c.listed << ", " << c.message << ", pay " << c.amount; }

// Every parameter gets a new fixture object, so no case sees the panel or prices of another.
class CouponPriceTest : public CouponTest, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(CouponPriceTest, ThePanelShowsThePriceToPay) {
    const PriceCase& c = GetParam();
    Validate(c.listed, "SAVE", c.answer);
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(Breakdown(), c.breakdown);
    EXPECT_EQ(Final(), c.final);
    EXPECT_EQ(tullo().amountToPay, c.amount);
}

const char* kApplied = "Coupon Applied Successfully !";
const char* kInvalid = "Invalid Coupon !";

// The discount is a percentage whose coin value loses its fraction before it is subtracted. 15% of
// 150 is 22.5, shown as 22, leaving 128; 12.5% of 30 is 3.75, shown as 3 and not 4, leaving 27.
// Nothing is clamped: 150% of 100 leaves -50, and -10% raises the price to 110. With status "0"
// the discount is ignored even when present, the breakdown is empty and the listed price returns,
// as 12.5 in the text but 12 in the amount.
INSTANTIATE_TEST_SUITE_P(
    Prices, CouponPriceTest,
    ::testing::Values(
        PriceCase{150, R"({"status":"1","result":{"code":"SAVE","discount":"15"}})", kApplied,
                  "DISCOUNT : 150 - <color=red>22</color> = 128", "FINAL PRICE : 128", 128},
        PriceCase{30, R"({"status":"1","result":{"code":"SAVE","discount":"12.5"}})", kApplied,
                  "DISCOUNT : 30 - <color=red>3</color> = 27", "FINAL PRICE : 27", 27},
        PriceCase{150, R"({"status":1,"result":{"code":"SAVE","discount":0}})", kApplied,
                  "DISCOUNT : 150 - <color=red>0</color> = 150", "FINAL PRICE : 150", 150},
        PriceCase{100, R"({"status":"1","result":{"code":"SAVE","discount":"150"}})", kApplied,
                  "DISCOUNT : 100 - <color=red>150</color> = -50", "FINAL PRICE : -50", -50},
        PriceCase{100, R"({"status":"1","result":{"code":"SAVE","discount":"-10"}})", kApplied,
                  "DISCOUNT : 100 - <color=red>-10</color> = 110", "FINAL PRICE : 110", 110},
        PriceCase{150, R"({"status":"0","message":"no such code","result":{"code":"","discount":"15"}})", kInvalid, "",
                  "FINAL PRICE : 150", 150},
        PriceCase{12.5f, R"({"status":"0"})", kInvalid, "", "FINAL PRICE : 12.5", 12}));

TEST_F(CouponTest, TheCodeIsSentAsTypedAndValidatingAgainDoesNotStack) {
    Validate(150, "SAVE15  ", Accepted("\"15\""));
    EXPECT_EQ(tullo().amountToPay, 128);
    Validate(150, "SAVE15  ", Accepted("\"15\""));
    EXPECT_EQ(tullo().amountToPay, 128);
    const auto sent = server.RequestsTo("/tullo/api/couponValidate");
    ASSERT_EQ(sent.size(), 2u);
    // The trailing spaces reach the server, since the code is not trimmed.
    EXPECT_THAT(sent[0].formFields, ElementsAre(Field{"user_id", "u-1"}, Field{"coupon_code", "SAVE15  "}));
    // Taken from the answer, not from the typed text, which was "SAVE15" with two spaces.
    EXPECT_EQ(api().couponCode, "SAVE");
    EXPECT_EQ(api().couponDiscount, "15");
    // The response lines show JSON text with its quotes, the coupon lines the plain value. Each
    // group appears twice because two validations have run by now.
    EXPECT_THAT(LogsStartingWith({"response", "coupon"}),
                ElementsAre("response 1 = \"1\"", "response 2 = \"ok\"", "couponCode = SAVE", "couponDiscount = 15",
                            "response 1 = \"1\"", "response 2 = \"ok\"", "couponCode = SAVE", "couponDiscount = 15"));

    // A rejected code afterwards restores the listed price and keeps the answer's values.
    Validate(150, "NOPE", R"({"status":"0","result":{"code":"NOPE","discount":"0"}})");
    EXPECT_EQ(Message(), kInvalid);
    EXPECT_EQ(tullo().amountToPay, 150);
    EXPECT_EQ(api().couponCode, "NOPE");
}

TEST_F(CouponTest, AnAnswerThatCannotBeUsedChangesNothingOnThePanel) {
    // The first two bodies are not JSON objects; the others are accepted coupons whose discount is
    // no usable number, such as "1e40", which is beyond the range of a float. "15%" must stay
    // last, because the check after the loop reads what the final case recorded.
    for (const std::string& answer : {std::string(""), std::string("<html/>"), Accepted("\"abc\""), Accepted("\"\""),
                                     Accepted("\"inf\""), Accepted("\"nan\""), Accepted("\"1e40\""), Accepted("\"15%\"")}) {
        SCOPED_TRACE(answer);
        LabelAt("/Canvas/Panel/Final").text = "FINAL PRICE : 99";
        Validate(99, "X", answer);
        // The scene gives this label no text, so empty means it was never written. That matters
        // here: a rejected coupon would also show "FINAL PRICE : 99", and only its message would
        // tell the two outcomes apart.
        EXPECT_EQ(Message(), "");
        EXPECT_EQ(Breakdown(), "");
        EXPECT_EQ(Final(), "FINAL PRICE : 99");
        EXPECT_EQ(tullo().amountToPay, 99);
    }
    // An accepted answer still records its values before the discount is found unusable.
    EXPECT_EQ(api().couponDiscount, "15%");
}

TEST_F(CouponTest, APurchaseIsReportedWithTheCouponFieldAsItStands) {
    server.Answer("POST", "/tullo/api/productPurchase", JsonAnswer(R"({"status":"1","message":"saved"})"));
    // No validation has run, so this shows that a purchase sends whatever the field holds,
    // accepted or not.
    LabelAt("/Canvas/Panel/Coupon").text = "REJECTED1";
    api().BuyComplete(7);
    // Finishing the first report before starting the second fixes the order; the server could
    // otherwise receive them the other way round, and the indexes and log order below would not
    // hold.
    Settle();
    // Emptying the stored id between the two reports shows that each one reads it afresh.
    w.world().prefs().SetString("userID", "");
    LabelAt("/Canvas/Panel/Coupon").text = "";
    api().BuyComplete(34);
    Settle();
    const auto sent = server.RequestsTo("/tullo/api/productPurchase");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_THAT(sent[0].formFields, ElementsAre(Field{"user_id", "u-1"}, Field{"coupon_code", "REJECTED1"}, Field{"cloth_id", "7"}));
    // Empty values are still sent as fields, not left out.
    EXPECT_THAT(sent[1].formFields, ElementsAre(Field{"user_id", ""}, Field{"coupon_code", ""}, Field{"cloth_id", "34"}));
    EXPECT_THAT(LogsStartingWith({"VAL", "response"}), ElementsAre("VAL = 7", "response 1 = \"1\"", "VAL = 34", "response 1 = \"1\""));
}

}  // namespace
}  // namespace game::test
