// The reading each backend answer handler of APIManager does, on one arbitrary body.
//
// The handlers themselves (GenerateUser, GetdataEnumerator, GetClothes1, Like_dislike,
// GetCoupon1, GetBuyData) are private routines that wait on an HttpRequest only the real
// HttpClient can finish, so they cannot be handed a fake answer. This target runs, for every
// body, the same sequence of answer_text and coupon_price calls each of them makes, in the
// same order, with the same member names; the listed price for the coupon comes from the
// input's first bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "src/backend/answer_text.h"
#include "src/backend/coupon_price.h"

namespace {

using game::FlagJsonText;
using game::IsSuccess;
using game::Json;
using game::Member;
using game::MemberText;

void GenerateId(const Json& answer) {
    (void)MemberText(Member(answer, "result"), "user_id");
    (void)FlagJsonText(answer);
    (void)IsSuccess(answer);
}

void GetWallPost(const Json& answer) {
    std::vector<std::string> lists[4];
    if (const Json* posts = Member(answer, "result"); posts && posts->is_array()) {
        for (const Json& post : *posts) {
            lists[0].push_back(MemberText(&post, "wall_post_id"));
            lists[1].push_back(MemberText(&post, "post_image"));
            lists[2].push_back(MemberText(&post, "post_like"));
            lists[3].push_back(MemberText(&post, "count_like"));
        }
    }
    for (const auto& list : lists)
        if (list.size() != lists[0].size()) __builtin_trap();  // the lists stay parallel
}

void GetClothes(const Json& answer) {
    (void)FlagJsonText(answer);
    std::vector<std::string> lists[3];
    if (const Json* items = Member(answer, "result"); items && items->is_array()) {
        for (const Json& item : *items) {
            lists[0].push_back(MemberText(&item, "cloth_id"));
            lists[1].push_back(MemberText(&item, "price"));
            lists[2].push_back(MemberText(&item, "status"));
        }
    }
}

void LikeDislike(const Json& answer) {
    (void)FlagJsonText(answer);
    (void)MemberText(Member(answer, "result"), "user_id");
}

void CouponValidate(const Json& answer, float listed) {
    (void)FlagJsonText(answer);
    if (const Json* message = Member(answer, "message")) (void)game::JsonText(*message);
    const Json* result = Member(answer, "result");
    (void)MemberText(result, "code");
    const std::string discount = MemberText(result, "discount");
    if (!IsSuccess(answer)) {
        if (game::TruncateToWhole(listed)) (void)game::ShortestText(listed);
        return;
    }
    const std::optional<float> percent = game::ParseDiscount(discount);
    if (!percent) return;
    if (const std::optional<game::CouponPrice> price = game::DiscountedPrice(listed, *percent)) {
        (void)std::to_string(price->final);
    } else {
        (void)game::ShortestText(listed);
    }
}

void ProductPurchase(const Json& answer) { (void)FlagJsonText(answer); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The listed price: the first four bytes as a float when the input starts with "P:".
    float listed = 150.0f;
    if (size >= 6 && data[0] == 'P' && data[1] == ':') {
        std::memcpy(&listed, data + 2, sizeof listed);
        data += 6;
        size -= 6;
    }
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::optional<Json> answer = game::ParseAnswerObject(body);
    if (!answer) return 0;
    GenerateId(*answer);
    GetWallPost(*answer);
    GetClothes(*answer);
    LikeDislike(*answer);
    CouponValidate(*answer, listed);
    ProductPurchase(*answer);
    return 0;
}
