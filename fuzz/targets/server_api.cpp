// The server's endpoint logic (Api) called with arbitrary forms on a temporary SQLite
// storage. The input's first byte picks the endpoint; the rest is "name=value" fields joined by
// '&' (taken raw: every byte reaches the endpoint as it is). For addWallPost the fields end at
// the first newline and the rest is the picture. "@U", "@P", "@C" and "@PNG" name the known
// user, post, coupon and a valid picture (see server_fixture.h). Every answer must be JSON
// whose first member is the flag, 0 or 1, with a status that agrees.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/targets/server_fixture.h"

namespace {

server::Form ParseFields(std::string_view text) {
    server::Form form;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view field = text.substr(0, amp);
        const std::size_t eq = field.find('=');
        if (eq == std::string_view::npos) {
            form.Add(std::string(field), "");
        } else {
            form.Add(std::string(field.substr(0, eq)), std::string(field.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return form;
}

void Check(const server::Answer& answer) {
    const server::Json json = server::Json::parse(answer.body, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object() || json.empty()) __builtin_trap();
    const server::Json& flag = json.begin().value();
    if (!flag.is_number_integer()) __builtin_trap();
    const bool ok = flag.get<int>() == 1;
    if (!ok && flag.get<int>() != 0) __builtin_trap();
    if (ok != (answer.httpStatus == 200)) __builtin_trap();  // a success flag always with a 200
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ServerFixture backend;
    if (size == 0) return 0;
    const unsigned endpoint = data[0] % 7;
    const std::string text = backend.Expand(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    server::Api& api = backend.api();
    switch (endpoint) {
        case 0:
            Check(api.GenerateId());
            break;
        case 1:
            Check(api.GetWallPost(ParseFields(text)));
            break;
        case 2:
            Check(api.GetClothes());
            break;
        case 3:
            Check(api.WallPostLikeDislike(ParseFields(text)));
            break;
        case 4: {
            const std::size_t newline = text.find('\n');
            std::optional<std::string_view> picture;
            if (newline != std::string::npos) picture = std::string_view(text).substr(newline + 1);
            Check(api.AddWallPost(ParseFields(std::string_view(text).substr(0, newline)), picture));
            break;
        }
        case 5:
            Check(api.CouponValidate(ParseFields(text)));
            break;
        case 6:
            Check(api.ProductPurchase(ParseFields(text)));
            break;
    }
    return 0;
}
