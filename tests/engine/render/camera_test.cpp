// The main camera: which one it is, and screen <-> world for the letterboxed design area.
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "tests/engine/render/platform_world.h"

namespace engine::test {
namespace {

TEST(CameraView, ScreenAndWorldRoundTripOnEveryFrameShape) {
    struct Case {
        int w, h;
        Vec2 camera;
        Vec2 worldOfCentre;
    };
    const Case cases[] = {{1080, 1920, {0, 0}, {0, 0}}, {540, 960, {0, 0}, {0, 0}}, {1000, 1000, {100, -50}, {100, -50}}, {1920, 1080, {0, 0}, {0, 0}}};
    for (const Case& c : cases) {
        CameraView v;
        v.position = c.camera;
        v.frameWidth = c.w;
        v.frameHeight = c.h;
        const Vec2 centre = v.ScreenToWorld({c.w / 2.0f, c.h / 2.0f});
        EXPECT_NEAR(centre.x, c.worldOfCentre.x, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(centre.y, c.worldOfCentre.y, 1e-3) << c.w << "x" << c.h;
        for (Vec2 p : {Vec2{0, 0}, Vec2{-540, 960}, Vec2{123.5f, -777}}) {
            const Vec2 back = v.ScreenToWorld(v.WorldToScreen(p + c.camera));
            EXPECT_NEAR(back.x, p.x + c.camera.x, 1e-2);
            EXPECT_NEAR(back.y, p.y + c.camera.y, 1e-2);
        }
        // The design area's corners are the viewport's corners; the viewport fits the frame.
        const Vec2 bottomLeft = v.WorldToScreen(c.camera + Vec2{-540, -960});
        const Vec2 topRight = v.WorldToScreen(c.camera + Vec2{540, 960});
        EXPECT_NEAR(bottomLeft.x, v.ViewportX(), 1e-2);
        EXPECT_NEAR(bottomLeft.y, v.ViewportY(), 1e-2);
        EXPECT_TRUE(std::abs(topRight.x - bottomLeft.x - c.w) < 0.5f || std::abs(topRight.y - bottomLeft.y - c.h) < 0.5f);
        EXPECT_LE(topRight.x - bottomLeft.x, c.w + 0.5f);
        EXPECT_LE(topRight.y - bottomLeft.y, c.h + 0.5f);
    }
}

TEST(Camera, MainIsTheFirstEnabledShownCameraAndConvertsThroughTheScreen) {
    PlatformWorld w(540, 960);
    w.Load(R"({ "name": "cams", "objects": [
      { "name": "Hidden", "active": false, "components": [ { "type": "Camera" } ] },
      { "name": "Off", "components": [ { "type": "Camera", "fields": { "enabled": false } } ] },
      { "name": "Main", "position": [200, 100, -10], "components": [ { "type": "Camera" } ] },
      { "name": "Later", "components": [ { "type": "Camera" } ] } ] })");
    w.Frames(1);
    Camera* main = Camera::Main(w.world());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->sceneObject().name, "Main");
    // The frame's centre is the camera's position; the depth only sets z.
    const Vec3 p = main->ScreenToWorldPoint({270, 480, 10});
    EXPECT_NEAR(p.x, 200, 1e-3);
    EXPECT_NEAR(p.y, 100, 1e-3);
    EXPECT_NEAR(p.z, 0, 1e-3);
    // Half a frame pixel is one world unit at this size.
    const Vec3 s = main->WorldToScreenPoint({210, 100, 0});
    EXPECT_NEAR(s.x, 275, 1e-3);
    EXPECT_NEAR(s.y, 480, 1e-3);
    EXPECT_NEAR(s.z, 10, 1e-3);
    w.Find("/Main").SetActive(false);
    EXPECT_EQ(Camera::Main(w.world())->sceneObject().name, "Later");
}

TEST(Camera, SceneWithoutACameraHasNoMainOneButIsDrawnThroughADefault) {
    PlatformWorld w;
    w.Load(R"({ "name": "nocam", "objects": [ { "name": "A", "components": [ { "type": "Image", "fields": { "color": [1, 0, 0, 1] } } ] } ] })");
    EXPECT_EQ(Camera::Main(w.world()), nullptr);
    // The default camera sits at the origin: the image is in the frame's centre.
    EXPECT_PRED2(Near, PixelAt(w.Frame(), {135, 240}), (Pixel{255, 0, 0, 255}));
}

TEST(Screen, FollowsTheFrameSize) {
    PlatformWorld w(300, 200);
    const Screen& screen = w.world().Get<Screen>();
    EXPECT_EQ(screen.width, 300);
    EXPECT_EQ(screen.height, 200);
}

}  // namespace
}  // namespace engine::test
