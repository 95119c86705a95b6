/*
 * Gives the world an HttpClient and ties it to the frame, to the activity count and to scripts,
 * which wait on that same client through ScriptNetwork.
 */
#include "engine/runtime/net_setup.h"

#include "engine/automation/script_network.h"
#include "engine/core/activity.h"
#include "engine/core/world.h"
#include "engine/net/http_client.h"

namespace engine {

namespace {

class ScriptHttpWait : public automation::ScriptNetwork {
public:
    explicit ScriptHttpWait(HttpClient& http) : http_(http) {}
    bool WaitForAnswers(std::chrono::milliseconds cap) override { return http_.WaitIdle(cap); }

private:
    HttpClient& http_;
};

}  // namespace

void SetUpNetworking(World& world) {
    HttpClient& http = world.Provide(std::make_unique<HttpClient>());
    // The lambda keeps a reference, so the client must live as long as the hook.
    world.AddHook(Phase::BeforeRoutines, [&http] { http.Poll(); });
    // Activity must already be in the world, or requests are not counted.
    if (auto* activity = world.Find<Activity>()) activity->AddSource("HTTP requests", [&http] { return http.InFlight(); });
    world.Provide<automation::ScriptNetwork>(std::make_unique<ScriptHttpWait>(http));
}

}  // namespace engine
