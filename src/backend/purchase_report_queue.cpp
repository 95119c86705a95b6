/*
 * Converts the queue of purchase reports to and from its stored JSON text, keeping the order.
 * Reading is all or nothing: one malformed entry rejects the whole list, so a caller never gets
 * part of a queue.
 */
#include "src/backend/purchase_report_queue.h"

#include <cstdint>
#include <limits>

#include "engine/core/json.h"

namespace game {

std::optional<std::vector<PurchaseReport>> ReadPurchaseReports(std::string_view stored) {
    // With exceptions off, malformed text gives a discarded value, which is not an array and so
    // ends in nullopt below.
    const engine::Json list = engine::Json::parse(stored, nullptr, false);
    if (!list.is_array()) return std::nullopt;
    std::vector<PurchaseReport> reports;
    for (const engine::Json& entry : list) {
        if (!entry.is_object()) return std::nullopt;
        const auto code = entry.find("coupon_code");
        const auto slot = entry.find("cloth_id");
        if (code == entry.end() || !code->is_string() || slot == entry.end() || !slot->is_number_integer()) return std::nullopt;
        // Read at 64 bits so that 3000000000 is seen to be out of range and refused, not narrowed
        // into another slot number.
        const auto id = slot->get<std::int64_t>();
        if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max()) return std::nullopt;
        reports.push_back({code->get<std::string>(), static_cast<int>(id)});
    }
    return reports;
}

std::string WritePurchaseReports(const std::vector<PurchaseReport>& reports) {
    engine::Json list = engine::Json::array();
    for (const PurchaseReport& r : reports) {
        engine::Json entry = engine::Json::object();
        entry["coupon_code"] = r.couponCode;
        entry["cloth_id"] = r.clothId;
        list.push_back(std::move(entry));
    }
    // Typed text that is not valid UTF-8 is kept with the bad bytes replaced rather than lost.
    return list.dump(-1, ' ', false, engine::Json::error_handler_t::replace);
}

}  // namespace game
