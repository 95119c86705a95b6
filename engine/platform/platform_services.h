#pragma once
// Offers the platform services to a world: the share sheet and the address opener in their
// headless form (log lines, on every platform) or the platform's own (system_services.h: on the
// desktop xdg-open, started by a process launcher that is reaped once a frame).
namespace engine {

class World;

void SetUpPlatformServices(World& world, bool headless);

}  // namespace engine
