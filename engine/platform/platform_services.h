#pragma once
// Offers the platform services to a world: the share sheet and the address opener in their
// headless form (log lines) or their desktop form (xdg-open), and the process launcher that the
// desktop forms start programs with, reaped once a frame at the end of the frame.
namespace engine {

class World;

void SetUpPlatformServices(World& world, bool headless);

}  // namespace engine
