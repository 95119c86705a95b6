/*
 * Provides the browser forms under their interface types; they start no child processes, so no
 * end-of-frame hook is added.
 */
#include "engine/platform/system_services.h"

#include <memory>

#include "engine/core/world.h"
#include "engine/platform/web/browser_forms.h"

namespace engine {

void ProvideSystemServices(World& world) {
    world.Provide<ShareSheet>(std::make_unique<BrowserShareSheet>(world.log()));
    world.Provide<UrlOpener>(std::make_unique<BrowserUrlOpener>(world.log()));
}

}  // namespace engine
