/*
 * Adapts the renderer to the ScreenCapture interface, holding it by reference, so the renderer
 * must outlive the adapter.
 */
#include "src/share/renderer_screen_capture.h"

#include <memory>

#include "engine/core/world.h"
#include "engine/render/renderer.h"

namespace game {

std::shared_ptr<const CaptureOutcome> RendererScreenCapture::CaptureToFile(const std::filesystem::path& path) {
    auto outcome = std::make_shared<CaptureOutcome>();
    // The callback shares ownership of the outcome, so it can still fill it in after the caller
    // has dropped its pointer.
    renderer_.CaptureScreenshotToFile(path.string(), [outcome](const std::string& error) {
        outcome->finished = true;
        outcome->error = error;
    });
    return outcome;
}

engine::Picture RendererScreenCapture::ReadFrame() { return renderer_.TakeFrame(); }

void ProvideScreenCapture(engine::World& world, engine::Renderer& renderer) {
    world.Provide(std::unique_ptr<ScreenCapture>(std::make_unique<RendererScreenCapture>(renderer)));
}

}  // namespace game
