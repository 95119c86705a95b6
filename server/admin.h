#pragma once
// The administrator's commands (tullo-server coupon|item|post|purchase ...). Each works on
// the same storage and picture folder as a running server, which sees the change on its
// next request. Each gives a process exit status: 0 done, 1 refused (the message on `err`
// says why and what to do).

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "server/storage.h"

namespace server {

class MediaStore;

namespace admin {

struct CouponAdd {
    std::string code;
    double percent = 0;
};
struct CouponDisable {
    std::string code;
};
struct CouponList {};
struct ItemSet {
    int slot = 0;
    std::optional<std::int64_t> price;
    std::optional<int> status;
};
struct ItemList {};
struct PostList {};
struct PostRemove {
    PostId id = 0;
};
struct PurchaseList {};

using Command =
    std::variant<CouponAdd, CouponDisable, CouponList, ItemSet, ItemList, PostList, PostRemove, PurchaseList>;

int Run(const Command& command, Storage& storage, MediaStore& media, std::ostream& out, std::ostream& err);

}  // namespace admin
}  // namespace server
