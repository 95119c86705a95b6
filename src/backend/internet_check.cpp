/*
 * Runs the connectivity probe as a coroutine: CheckInternet starts it, ProbeAddress picks the
 * address, and the steps after the await run once the request has finished. A request error shows
 * the panel and stops the loading indicator. Otherwise the panel is hidden and the APIManager
 * reloads.
 */
#include "src/backend/internet_check.h"

#include "engine/core/scene_object.h"
#include "engine/core/schema.h"
#include "engine/core/world.h"
#include "engine/net/await_request.h"
#include "engine/net/http_client.h"
#include "engine/net/url_scheme.h"
#include "src/backend/api_manager.h"

namespace game {

void InternetCheck::Describe(engine::Schema<InternetCheck>& s) {
    s.Field("Nointernet", &InternetCheck::Nointernet).Field("probeUrl", &InternetCheck::probeUrl);
    s.Method("CheckInternet", &InternetCheck::CheckInternet);
}

void InternetCheck::Awake() {
    if (!instance) instance = this;
}

std::string InternetCheck::ProbeAddress() const {
    if (!probeUrl.empty()) return probeUrl;
    const APIManager* api = APIManager::instance.Get();
    // Only the origin of Baseurl is kept, so a path in it never lands before /healthz. Without an
    // origin the result is empty, not a bare "/healthz".
    const std::string origin = api ? engine::UrlOrigin(api->Baseurl) : std::string();
    return origin.empty() ? std::string() : origin + "/healthz";
}

void InternetCheck::CheckInternet() {
    // Calling an empty std::function throws, so a callback that does nothing stands in.
    if (!action_) action_ = [](bool) {};
    StartCoroutine(checkInternetConnection(action_));
}

engine::Routine InternetCheck::checkInternetConnection(std::function<void(bool)> action) {
    engine::HttpClient* http = world().Find<engine::HttpClient>();
    if (!http) {
        LogError("InternetCheck: the network was not probed: this world has no HTTP client; the runtime must provide one");
        co_return;
    }
    const std::string address = ProbeAddress();
    // Only logged: the request is still made, and its Error() picks the branch below.
    if (address.empty())
        LogError("InternetCheck: there is no address to probe: set APIManager.Baseurl (or InternetCheck.probeUrl) to an http(s) address");
    const std::shared_ptr<const engine::HttpRequest> request = http->Get(address);
    auto done = engine::WaitForRequest(request);
    co_await done;

    if (!request->Error().empty()) {
        action(false);
        LogError("Internet OFF");
        if (engine::SceneObject* panel = Nointernet.Get()) panel->SetActive(true);
        else LogError("InternetCheck: the no-internet panel cannot be shown: set InternetCheck.Nointernet in the scene");
        LogError("InternetCheck: the probe of " + address + " failed: " + request->Error());
        // Nothing is reloaded, so the loading indicator shown for the reload waits for nothing.
        if (const APIManager* api = APIManager::instance.Get()) api->LoadStopped("a failed probe cannot hide the loading indicator");
        co_return;
    }
    action(true);
    LogError("Internet ON");
    if (engine::SceneObject* panel = Nointernet.Get()) panel->SetActive(false);
    // Looked up after the wait, since the scene may have changed meanwhile.
    APIManager* api = APIManager::instance.Get();
    if (!api) {
        LogError("InternetCheck: nothing was reloaded: there is no APIManager in the scene");
        co_return;
    }
    // Clearing comes first, or it could wipe what Start has just filled in. Start must therefore
    // bear running more than once.
    api->ClearLists();
    api->Start();
}

}  // namespace game
