// The desktop window through the real path: SDL's own mouse events, in logical window pixels
// from the top left, reach the object drawn under them. Run on SDL's offscreen video driver, a
// window without a screen; its pixel ratio is 1.
#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/render/platform_world.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;

const char* kScene = R"({ "name": "window", "objects": [
  { "name": "Camera", "components": [ { "type": "Camera" } ] },
  { "name": "Top", "position": [-300, 500, 0], "components": [
      { "type": "BoxCollider2D", "fields": { "size": [200, 200] } }, { "type": "EventProbe" } ] },
  { "name": "Bottom", "position": [-300, -500, 0], "components": [
      { "type": "BoxCollider2D", "fields": { "size": [200, 200] } }, { "type": "EventProbe" } ] } ] })";

// SDL's software renderer for the window, as bench/run and a desktop without a GPU have it: an
// accelerated renderer on the offscreen driver would go through Mesa's EGL, which leaks.
struct SoftwareRenderer {
    SoftwareRenderer() { SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software"); }
    ~SoftwareRenderer() { SDL_ResetHint(SDL_HINT_RENDER_DRIVER); }
    SoftwareRenderer(const SoftwareRenderer&) = delete;
    SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;
};

class WindowWorld : public TestWorld {
    SoftwareRenderer software_;  // constructed before the base's world is set up below

public:
    WindowWorld() : TestWorld(RegisterPlatformTestTypes) {
        PlatformSetup setup;
        setup.headless = false;
        setup.width = 270;
        setup.height = 480;
        SetUpPlatformModules(world(), setup);
    }
    Renderer& renderer() { return world().Get<Renderer>(); }
};

TEST(DesktopWindow, AMousePressAtAWindowPointReachesTheObjectDrawnThere) {
    WindowWorld w;
    w.Load(kScene);
    w.Frames(1);
    Renderer& r = w.renderer();
    SDL_Window* window = r.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(r.pixelRatioX(), 1.0f);
    EXPECT_EQ(r.pixelRatioY(), 1.0f);
    EXPECT_EQ(r.frameWidth(), 270);
    EXPECT_EQ(r.frameHeight(), 480);

    for (const char* name : {"Top", "Bottom"}) {
        w.ClearLog();
        const Vec3 at = w.Find(std::string("/") + name).WorldPosition();
        const Vec2 screen = MainView(w.world()).WorldToScreen({at.x, at.y});  // frame pixels from the bottom left
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = SDL_GetWindowID(window);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = static_cast<int>(screen.x / r.pixelRatioX());
            e.button.y = static_cast<int>((static_cast<float>(r.frameHeight()) - screen.y) / r.pixelRatioY());
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            w.Frames(1);
        }
        std::vector<std::string> events;
        for (const std::string& line : w.LogTexts())
            if (line.rfind("down ", 0) == 0 || line.rfind("up ", 0) == 0) events.push_back(line);
        EXPECT_THAT(events, ElementsAre(std::string("down ") + name, std::string("up ") + name));
    }
}

}  // namespace
}  // namespace engine::test
