/*
 * Gives a world one share sheet and one address opener, chosen by the headless flag. The headless
 * branch returns early, so the platform's own forms are not provided as well.
 */
#include "engine/platform/platform_services.h"

#include <memory>

#include "engine/core/world.h"
#include "engine/platform/headless_forms.h"
#include "engine/platform/system_services.h"

namespace engine {

void SetUpPlatformServices(World& world, bool headless) {
    if (headless) {
        world.Provide<ShareSheet>(std::make_unique<HeadlessShareSheet>(world.log()));
        world.Provide<UrlOpener>(std::make_unique<HeadlessUrlOpener>(world.log()));
        return;
    }
    ProvideSystemServices(world);
}

}  // namespace engine
