#pragma once
// How the main camera maps the world onto the frame. The design area (designWidth x
// designHeight world units, centred on the camera) is scaled to fit the frame and centred in
// it; the bars left over are the letterbox. Screen points are frame pixels from the bottom
// left, y up; world points are world units, y up.
#include "engine/core/math.h"

namespace engine {

class Camera;
class World;

struct CameraView {
    Vec2 position;  // the camera's world position (the design area's centre)
    float designWidth = 1080, designHeight = 1920;
    int frameWidth = 1080, frameHeight = 1920;

    // Frame pixels per world unit.
    float Scale() const;
    // The design area in frame pixels from the bottom left.
    float ViewportX() const;
    float ViewportY() const;
    float ViewportWidth() const { return designWidth * Scale(); }
    float ViewportHeight() const { return designHeight * Scale(); }

    Vec2 WorldToScreen(Vec2 world) const;
    Vec2 ScreenToWorld(Vec2 screen) const;

    friend bool operator==(const CameraView&, const CameraView&) = default;
};

// The view of `camera` (nullptr: a default camera at the origin) on a frame of that size.
CameraView ViewOf(const Camera* camera, int frameWidth, int frameHeight);
// The main camera's view on the world's screen (without a renderer: a frame of the design size).
CameraView MainView(World& world);

}  // namespace engine
