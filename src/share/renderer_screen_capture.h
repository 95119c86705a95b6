#pragma once
// The renderer's frame capture offered to the game as a ScreenCapture. The game's set-up calls
// ProvideScreenCapture once, after SetUpRenderer.
#include "src/share/screen_capture.h"

namespace engine {
class Renderer;
class World;
}  // namespace engine

namespace game {

class RendererScreenCapture : public ScreenCapture {
public:
    explicit RendererScreenCapture(engine::Renderer& renderer) : renderer_(renderer) {}
    std::shared_ptr<const CaptureOutcome> CaptureToFile(const std::filesystem::path& path) override;
    engine::Picture ReadFrame() override;

private:
    engine::Renderer& renderer_;
};

// Offers the renderer's capture to the world as its ScreenCapture service.
void ProvideScreenCapture(engine::World& world, engine::Renderer& renderer);

}  // namespace game
