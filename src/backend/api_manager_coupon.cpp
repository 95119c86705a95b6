// Coupons: "couponValidate" lowers the pending purchase's price by the backend's percentage.
#include "engine/core/world.h"
#include "engine/net/await_request.h"
#include "engine/net/http_client.h"
#include "src/app/tullo.h"
#include "src/backend/answer_text.h"
#include "src/backend/api_manager.h"
#include "src/backend/coupon_price.h"

namespace game {

namespace {

// A missing label costs only its own line of output: the error names `field`, the APIManager
// member to set, and the caller carries on, so the price still changes.
void SetText(const APIManager& api, const engine::Handle<engine::Label>& label, const char* field, std::string text) {
    if (engine::Label* l = label.Get()) {
        l->text = std::move(text);
    } else {
        api.LogError(std::string("APIManager: the coupon result cannot be shown: set APIManager.") + field + " in the scene");
    }
}

}  // namespace

void APIManager::ValidateCoupon() { GetCoupon(); }

// Sends the text of the myCoupon label, not of the myinput field, and leaves the answer to
// GetCoupon1. An empty code is sent like any other.
void APIManager::GetCoupon() {
    if (!myCoupon) {
        LogError("APIManager: no coupon was checked: set APIManager.myCoupon (the label showing the typed code) in the scene");
        return;
    }
    engine::HttpClient* http = Http("couponValidate");
    if (!http) return;
    // The code exactly as typed: the backend decides what spaces mean.
    StartCoroutine(GetCoupon1(http->PostForm(EndpointUrl("couponValidate"),
                                             {{"user_id", StoredUserId()}, {"coupon_code", myCoupon->text}})));
}

engine::Routine APIManager::GetCoupon1(RequestPtr request) {
    auto done = engine::WaitForRequest(request);
    co_await done;
    LogAnswer(*request);
    // Done before the body is parsed, so any answer with a nonzero status releases the waiting
    // purchase reports, even one that is useless as a coupon answer.
    BackendAnswered(*request);
    const std::optional<Json> answer = ParseAnswerObject(request->Body());
    if (!answer) {
        LogError("APIManager: the \"couponValidate\" answer is not a JSON object; the price is unchanged");
        co_return;
    }
    Log("response 1 = " + FlagJsonText(*answer));
    const Json* message = Member(*answer, "message");
    Log("response 2 = " + (message ? JsonText(*message) : std::string()));
    const Json* result = Member(*answer, "result");
    // Both fields are overwritten before acceptance is checked, so a refused coupon also replaces
    // what the previous one left here.
    couponCode = MemberText(result, "code");
    couponDiscount = MemberText(result, "discount");
    const bool accepted = IsSuccess(*answer);
    if (accepted) {
        Log("couponCode = " + couponCode);
        Log("couponDiscount = " + couponDiscount);
    }

    // Looked up only after the wait, because the scene may have changed while the request was on
    // its way.
    Tullo* tullo = Tullo::instance.Get();
    if (!tullo) {
        LogError("APIManager: the coupon answer cannot be applied: there is no Tullo (with the pending purchase) in the scene");
        co_return;
    }
    // Every coupon starts from the listed price, never from amountToPay, so coupons do not stack:
    // on a price of 200, a 10 % coupon followed by a 20 % one takes the 20 % from 200, not from
    // 180.
    const float listed = tullo->currentItemPurchase;
    if (!accepted) {
        // Checked before any label is touched, so that an unusable price leaves both the display
        // and the amount as they were.
        const std::optional<int> whole = TruncateToWhole(listed);
        if (!whole) {
            LogError("APIManager: the listed price " + ShortestText(listed) + " is not a usable whole number; the price is unchanged");
            co_return;
        }
        SetText(*this, mymessage, "mymessage", "Invalid Coupon !");
        SetText(*this, discountPricetxt, "discountPricetxt", "");
        SetText(*this, finalPricetxt, "finalPricetxt", "FINAL PRICE : " + ShortestText(listed));
        // Going back to the listed price also undoes the discount of a coupon accepted earlier.
        tullo->amountToPay = *whole;
        co_return;
    }

    const std::optional<float> percent = ParseDiscount(couponDiscount);
    if (!percent) {
        LogError("APIManager: the coupon discount \"" + couponDiscount + "\" is not a number; the price is unchanged");
        co_return;
    }
    const std::optional<CouponPrice> price = DiscountedPrice(listed, *percent);
    if (!price) {
        LogError("APIManager: a discount of " + couponDiscount + " % on " + ShortestText(listed) +
                 " does not give a usable price; the price is unchanged");
        co_return;
    }
    const std::string final = std::to_string(price->final);
    SetText(*this, mymessage, "mymessage", "Coupon Applied Successfully !");
    // With a listed price of 200 and a discount of 50 this reads "DISCOUNT : 200 - 50 = 150", the
    // 50 in red.
    SetText(*this, discountPricetxt, "discountPricetxt",
            "DISCOUNT : " + std::to_string(price->listed) + " - <color=red>" + std::to_string(price->discount) + "</color> = " + final);
    SetText(*this, finalPricetxt, "finalPricetxt", "FINAL PRICE : " + final);
    // The same whole number the label shows, so the player pays what was displayed.
    tullo->amountToPay = price->final;
}

}  // namespace game
