#include "engine/platform/platform_services.h"

#include <memory>

#include "engine/core/world.h"
#include "engine/platform/desktop_forms.h"
#include "engine/platform/headless_forms.h"
#include "engine/platform/process_launcher.h"

namespace engine {

void SetUpPlatformServices(World& world, bool headless) {
    if (headless) {
        world.Provide<ShareSheet>(std::make_unique<HeadlessShareSheet>(world.log()));
        world.Provide<UrlOpener>(std::make_unique<HeadlessUrlOpener>(world.log()));
        return;
    }
    ProcessLauncher& launcher = world.Provide(std::make_unique<ProcessLauncher>(world.log()));
    world.Provide<ShareSheet>(std::make_unique<DesktopShareSheet>(launcher, world.log()));
    world.Provide<UrlOpener>(std::make_unique<DesktopUrlOpener>(launcher, world.log()));
    world.AddHook(Phase::EndOfFrame, [&launcher] { launcher.Poll(); });
}

}  // namespace engine
