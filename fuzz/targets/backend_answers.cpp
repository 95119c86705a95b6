// The reading each backend answer handler of APIManager does, on one arbitrary body.
//
// The handlers themselves (GenerateUser, GetdataEnumerator, GetClothes1, Like_dislike,
// GetCoupon1, GetBuyData) are private routines that wait on an HttpRequest only the real
// HttpClient can finish, so they cannot be handed a fake answer. This target runs, for every
// body, the same sequence of answer_text, list_answer and coupon_price calls each of them
// makes, in the same order, with the same member names; the listed price for the coupon comes
// from the input's first bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "src/backend/answer_text.h"
#include "src/backend/coupon_price.h"
#include "src/backend/list_answer.h"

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

// The two list answers, into lists that held something before: a body that is not an object
// leaves them as they were.
void ReadLists(std::string_view body) {
    std::vector<std::string> lists[4] = {{"old"}, {"old"}, {"old"}, {"old"}};
    const game::ListField wall[] = {{"wall_post_id", &lists[0]}, {"post_image", &lists[1]}, {"post_like", &lists[2]},
                                    {"count_like", &lists[3]}};
    const bool isObject = game::ReadListAnswer(body, wall).has_value();
    for (const auto& list : lists)
        if (list.size() != lists[0].size()) __builtin_trap();  // the lists stay parallel
    if (!isObject && lists[0] != std::vector<std::string>{"old"}) __builtin_trap();
    const game::ListField clothes[] = {{"cloth_id", &lists[0]}, {"price", &lists[1]}, {"status", &lists[2]}};
    (void)game::ReadListAnswer(body, clothes);
    if (lists[0].size() != lists[1].size() || lists[1].size() != lists[2].size()) __builtin_trap();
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
    ReadLists(body);
    const std::optional<Json> answer = game::ParseAnswerObject(body);
    if (!answer) return 0;
    GenerateId(*answer);
    LikeDislike(*answer);
    CouponValidate(*answer, listed);
    ProductPurchase(*answer);
    return 0;
}
