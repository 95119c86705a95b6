#pragma once
// The purchase reports ("productPurchase") that have not left the device yet, kept in the saved
// game so that a purchase made while the backend cannot be reached is still reported once it
// answers again, and so that only a purchase whose writes were saved is ever reported.
//
// Store key "unsentPurchases" (string; absent reads as no reports): a JSON array, oldest first, of
// {"coupon_code": <the coupon field's text at the purchase>, "cloth_id": <catalogue slot 0..34>}.
// Written by APIManager: a report is appended in the frame of its purchase (so it is saved in the
// same commit as the coins and keys), taken out and saved so before it is sent (so it is sent at
// most once, even when the game stops right after), and put back when it could not leave the
// device. The user id is not kept: it is read afresh when the report is sent. Reset-all wipes the
// key with everything else.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

inline constexpr const char* kUnsentPurchasesKey = "unsentPurchases";

struct PurchaseReport {
    std::string couponCode;
    int clothId = 0;
    bool operator==(const PurchaseReport&) const = default;
};

// The reports a stored value holds; nullopt when it is not a list of reports this build wrote.
std::optional<std::vector<PurchaseReport>> ReadPurchaseReports(std::string_view stored);
std::string WritePurchaseReports(const std::vector<PurchaseReport>& reports);

}  // namespace game
