// Purchase reports: "productPurchase" tells the backend about a purchase made with coins. A report
// is queued in the saved game together with the purchase's own writes, sent only once they are
// saved, taken out (and saved so) before it goes, and kept while it cannot leave the device
// (purchase_report_queue.h). A purchase whose writes could not be saved is never reported.
#include <algorithm>
#include <iterator>

#include "engine/core/world.h"
#include "engine/net/await_request.h"
#include "engine/net/http_client.h"
#include "engine/store/prefs.h"
#include "src/backend/answer_text.h"
#include "src/backend/api_manager.h"
#include "src/backend/purchase_report_queue.h"

namespace game {

namespace {

using Reports = std::vector<PurchaseReport>;

// What the queue holds; a value this build cannot read counts as no reports (and is said so).
Reports Queued(const engine::Prefs& prefs, const APIManager* api) {
    if (!prefs.HasKey(kUnsentPurchasesKey)) return {};
    const std::string stored = prefs.GetString(kUnsentPurchasesKey);
    std::optional<Reports> reports = ReadPurchaseReports(stored);
    if (reports) return std::move(*reports);
    if (api) {
        api->LogError("APIManager: the unsent purchase reports kept in the saved game cannot be read (" + stored +
                      "); they are replaced by the next report");
    }
    return {};
}

// Sets the queue to `reports`; when that is what `previous` held, the key is put back as it was, so
// that nothing is left to save where the file already holds it.
void SetQueue(engine::Prefs& prefs, const Reports& reports, const engine::PrefValue* previous) {
    const std::string* previousText = previous ? std::get_if<std::string>(previous) : nullptr;
    if ((previous == nullptr && reports.empty()) ||
        (previousText != nullptr && ReadPurchaseReports(*previousText) == std::optional<Reports>(reports))) {
        prefs.Restore(kUnsentPurchasesKey, previous);
        return;
    }
    const engine::PrefValue text = WritePurchaseReports(reports);
    prefs.Restore(kUnsentPurchasesKey, &text);
}

std::optional<engine::PrefValue> Copy(const engine::PrefValue* value) {
    return value ? std::optional<engine::PrefValue>(*value) : std::nullopt;
}

const engine::PrefValue* Pointer(const std::optional<engine::PrefValue>& value) { return value ? &*value : nullptr; }

}  // namespace

void APIManager::BuyComplete(int val) {
    Log("VAL = " + std::to_string(val));
    std::string coupon;
    if (myCoupon) {
        coupon = myCoupon->text;
    } else {
        LogError("APIManager: the purchase is reported without a coupon code: set APIManager.myCoupon in the scene");
    }
    engine::Prefs& store = prefs();
    const PurchaseReport report{std::move(coupon), val};
    const std::optional<engine::PrefValue> before = Copy(store.Find(kUnsentPurchasesKey));
    Reports queue = Queued(store, this);
    queue.push_back(report);
    store.SetString(kUnsentPurchasesKey, WritePurchaseReports(queue));
    // Sent once the purchase is saved; dropped with it when it could not be.
    store.AfterNextCommit([self = engine::Handle<APIManager>(this), &store, report, before](bool saved) {
        if (saved) {
            if (APIManager* api = self.Get()) api->SendUnsentReports();
            return;
        }
        Reports rest = Queued(store, self.Get());
        if (const auto last = std::find(rest.rbegin(), rest.rend(), report); last != rest.rend()) rest.erase(std::next(last).base());
        SetQueue(store, rest, Pointer(before));
    });
}

void APIManager::SendUnsentReports() {
    // Reports queued meanwhile go out after the ones already being taken out.
    if (takingReports_) return;
    engine::Prefs& store = prefs();
    Reports reports = Queued(store, this);
    if (reports.empty()) return;
    const std::optional<engine::PrefValue> before = Copy(store.Find(kUnsentPurchasesKey));
    // Taken out, and saved so, before anything is sent: a report goes out at most once, even if the
    // game stops right after it has left.
    store.SetString(kUnsentPurchasesKey, WritePurchaseReports({}));
    takingReports_ = true;
    store.AfterNextCommit([self = engine::Handle<APIManager>(this), &store, reports, before](bool saved) {
        APIManager* api = self.Get();
        if (api) api->takingReports_ = false;
        if (saved && api) {
            for (const PurchaseReport& r : reports) api->SendReport(r);
            api->SendUnsentReports();  // those queued while these were being taken out
            return;
        }
        // Not sent: back in front of whatever was queued since.
        Reports queue = reports;
        const Reports later = Queued(store, api);
        queue.insert(queue.end(), later.begin(), later.end());
        SetQueue(store, queue, later.empty() ? Pointer(before) : nullptr);
    });
}

void APIManager::KeepUnsent(const PurchaseReport& report) {
    engine::Prefs& store = prefs();
    Reports queue = Queued(store, this);
    queue.push_back(report);
    store.SetString(kUnsentPurchasesKey, WritePurchaseReports(queue));
}

void APIManager::SendReport(const PurchaseReport& report) {
    engine::HttpClient* http = Http("productPurchase");
    if (!http) {
        KeepUnsent(report);
        return;
    }
    StartCoroutine(GetBuyData(http->PostForm(EndpointUrl("productPurchase"), {{"user_id", StoredUserId()},
                                                                              {"coupon_code", report.couponCode},
                                                                              {"cloth_id", std::to_string(report.clothId)}}),
                              report));
}

void APIManager::BackendAnswered(const engine::HttpRequest& request) {
    // Any answer at all, error statuses included, says the backend can be reached again.
    if (request.Status() != 0) SendUnsentReports();
}

engine::Routine APIManager::GetBuyData(RequestPtr request, PurchaseReport report) {
    auto done = engine::WaitForRequest(request);
    co_await done;
    LogAnswer(*request);
    if (!request->MayHaveReachedServer()) {
        LogError("APIManager: the purchase report of slot " + std::to_string(report.clothId) +
                 " did not reach the backend; it is kept in the saved game and sent when the backend answers again");
        KeepUnsent(report);
        co_return;
    }
    BackendAnswered(*request);
    const std::optional<Json> answer = ParseAnswerObject(request->Body());
    if (!answer) {
        // Not sent again: the backend may have recorded it, and a purchase must never count twice.
        LogError("APIManager: the \"productPurchase\" answer is not a JSON object; the purchase stands but may not have been recorded by the backend");
        co_return;
    }
    Log("response 1 = " + FlagJsonText(*answer));
}

}  // namespace game
