#include "engine/runtime/net_setup.h"

#include "engine/core/activity.h"
#include "engine/core/world.h"
#include "engine/net/http_client.h"

namespace engine {

void SetUpNetworking(World& world) {
    HttpClient& http = world.Provide(std::make_unique<HttpClient>());
    world.AddHook(Phase::BeforeRoutines, [&http] { http.Poll(); });
    if (auto* activity = world.Find<Activity>()) activity->AddSource("HTTP requests", [&http] { return http.InFlight(); });
}

}  // namespace engine
