#pragma once
// An orthographic camera looking down -z at the 2D scene. The main camera maps the design
// area (designWidth x designHeight world units, centred on the camera) onto the frame,
// scaled to fit and letterboxed. Screen points are frame pixels from the bottom left.
#include "engine/core/component.h"
#include "engine/core/type_info.h"

namespace engine {

class World;

class Camera : public Component {
public:
    static constexpr const char* kTypeName = "Camera";
    float designWidth = 1080, designHeight = 1920;
    Color background{0, 0, 0, 1};
    static void Describe(Schema<Camera>& s);
    // The first enabled camera on a shown object of the scene, in tree order; nullptr when
    // there is none (the renderer then draws through a default camera at the origin).
    static Camera* Main(World& world);
    // Screen (x, y in frame pixels from the bottom left, z = depth in front of the camera) to
    // world; with an orthographic camera the depth only sets z.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    Vec3 WorldToScreenPoint(Vec3 world) const;
};

}  // namespace engine
