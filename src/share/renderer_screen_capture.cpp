#include "src/share/renderer_screen_capture.h"

#include <memory>

#include "engine/core/world.h"
#include "engine/render/renderer.h"

namespace game {

void RendererScreenCapture::CaptureToFile(const std::filesystem::path& path) {
    renderer_.CaptureScreenshotToFile(path.string());
}

engine::Picture RendererScreenCapture::ReadFrame() { return renderer_.TakeFrame(); }

void ProvideScreenCapture(engine::World& world, engine::Renderer& renderer) {
    world.Provide(std::unique_ptr<ScreenCapture>(std::make_unique<RendererScreenCapture>(renderer)));
}

}  // namespace game
