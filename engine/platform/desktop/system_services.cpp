#include "engine/platform/system_services.h"

#include <memory>

#include "engine/core/world.h"
#include "engine/platform/desktop/desktop_forms.h"
#include "engine/platform/desktop/process_launcher.h"

namespace engine {

// The forms start `xdg-open` through the process launcher, which reaps it at the end of a frame.
void ProvideSystemServices(World& world) {
    ProcessLauncher& launcher = world.Provide(std::make_unique<ProcessLauncher>(world.log()));
    world.Provide<ShareSheet>(std::make_unique<DesktopShareSheet>(launcher, world.log()));
    world.Provide<UrlOpener>(std::make_unique<DesktopUrlOpener>(launcher, world.log()));
    world.AddHook(Phase::EndOfFrame, [&launcher] { launcher.Poll(); });
}

}  // namespace engine
