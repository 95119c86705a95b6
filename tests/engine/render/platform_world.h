#pragma once
// A TestWorld with the real platform layer set up headless (offscreen SDL, software renderer):
// rendering into a small frame, physics, and the input module, so tests drive the real paths
// by injecting events and stepping frames. Also a behaviour that logs the events it hears.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/schema.h"
#include "engine/core/world.h"
#include "engine/input/input_module.h"
#include "engine/runtime/platform_modules.h"
#include "engine/physics/collider2d.h"
#include "engine/render/camera_view.h"
#include "engine/render/renderer.h"
#include "tests/harness/test_world.h"

namespace engine::test {

// Logs "down A", "drag A", "up A", "trigger A B" (B: the other collider's object) and
// "ping LABEL"; with `follow`, its object follows the pointer while dragged.
struct EventProbe : Behaviour {
    static constexpr const char* kTypeName = "EventProbe";
    std::string label;
    bool follow = false;
    static void Describe(Schema<EventProbe>& s) {
        s.Field("label", &EventProbe::label).Field("follow", &EventProbe::follow).Field("enabled", &EventProbe::enabled);
        s.Method("Ping", &EventProbe::Ping);
    }
    void OnPointerDown() override { Log("down " + sceneObject().name); }
    void OnDrag() override {
        Log("drag " + sceneObject().name);
        if (!follow) return;
        const Vec2 p = world().Get<Input>().mousePosition;
        const Vec2 w = MainView(world()).ScreenToWorld(p);
        sceneObject().SetWorldPosition({w.x, w.y, 0});
    }
    void OnPointerUp() override { Log("up " + sceneObject().name); }
    void OnTriggerEnter2D(Collider2D& other) override { Log("trigger " + sceneObject().name + " " + other.sceneObject().name); }
    void Ping() { Log("ping " + label); }
};

inline void RegisterPlatformTestTypes(TypeRegistry& types) {
    RegisterPlatformTypes(types);
    types.Register<EventProbe>();
}

class PlatformWorld : public TestWorld {
public:
    // A 270 x 480 frame shows the default 1080 x 1920 design area at a quarter of its size.
    explicit PlatformWorld(int width = 270, int height = 480, std::function<void(TypeRegistry&)> extraTypes = {})
        : TestWorld([extraTypes](TypeRegistry& t) {
              RegisterPlatformTestTypes(t);
              if (extraTypes) extraTypes(t);
          }) {
        PlatformSetup setup;
        setup.headless = true;
        setup.width = width;
        setup.height = height;
        SetUpPlatformModules(world(), setup);
    }

    Renderer& renderer() { return world().Get<Renderer>(); }
    InputModule& input() { return world().Get<InputModule>(); }
    // Where a world point shows on screen, through the main camera.
    Vec2 ScreenOf(Vec2 worldPoint) { return MainView(world()).WorldToScreen(worldPoint); }
    Vec2 ScreenOf(const std::string& path) {
        const Vec3 p = Find(path).WorldPosition();
        return ScreenOf(Vec2{p.x, p.y});
    }
    // Steps frames on real time (the rasteriser's workers need it; 20 s at most) until no
    // sharper copy of any art is being made, then two more. False when one still is.
    bool SettleRasterisation() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (renderer().PendingRasterisations() > 0 && std::chrono::steady_clock::now() < until);
        Frames(2);
        return renderer().PendingRasterisations() == 0;
    }
    // Steps one frame and returns what it drew.
    const Picture& Frame() {
        Frames(1);
        return renderer().ReadFrame();
    }
    // Log lines written by EventProbes, in order.
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (auto& l : LogTexts())
            for (const char* prefix : {"down ", "drag ", "up ", "trigger ", "ping "})
                if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
};

}  // namespace engine::test

namespace engine::test {

// The pixel at a screen point (frame pixels from the bottom left).
inline Pixel PixelAt(const Picture& frame, Vec2 screen) {
    return frame.At(static_cast<int>(screen.x), frame.Height() - 1 - static_cast<int>(screen.y));
}

inline bool NearWithin(Pixel p, Pixel want, int tolerance) {
    auto close = [&](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    return close(p.r, want.r) && close(p.g, want.g) && close(p.b, want.b) && close(p.a, want.a);
}
// Within a few steps a channel (blending and filtering round differently).
inline bool Near(Pixel p, Pixel want) { return NearWithin(p, want, 6); }

inline std::string Show(Pixel p) {
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a) + ")";
}

}  // namespace engine::test
