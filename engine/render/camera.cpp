/*
 * Maps between world units and frame pixels by one uniform scale and a centring offset, both
 * worked out afresh from a CameraView's design and frame sizes. ViewOf fills that view from a
 * camera and a frame size, and SizeOfScreen supplies the size from the world's Screen or, failing
 * that, the design area. MainView takes the first usable camera in the scene tree, while the point
 * conversions on Camera use the camera they are called on.
 */
#include "engine/render/camera.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/render/camera_view.h"
#include "engine/render/screen.h"
#include "engine/core/schema.h"

namespace engine {

void Camera::Describe(Schema<Camera>& s) {
    s.Field("designWidth", &Camera::designWidth)
        .Field("designHeight", &Camera::designHeight)
        .Field("background", &Camera::background)
        .Field("enabled", &Camera::enabled);
}

float CameraView::Scale() const {
    if (designWidth <= 0 || designHeight <= 0) return 1;
    // The smaller ratio lets both sides fit: a 1080x1920 design on a 1920x1080 frame gives
    // min(1.78, 0.5625) = 0.5625, so the viewport is 607.5 wide and starts at x = 656.25.
    return std::min(static_cast<float>(frameWidth) / designWidth, static_cast<float>(frameHeight) / designHeight);
}
float CameraView::ViewportX() const { return (static_cast<float>(frameWidth) - ViewportWidth()) / 2; }
float CameraView::ViewportY() const { return (static_cast<float>(frameHeight) - ViewportHeight()) / 2; }

Vec2 CameraView::WorldToScreen(Vec2 w) const {
    const float s = Scale();
    return {ViewportX() + (w.x - position.x + designWidth / 2) * s, ViewportY() + (w.y - position.y + designHeight / 2) * s};
}

Vec2 CameraView::ScreenToWorld(Vec2 p) const {
    const float s = Scale();
    // Undoes WorldToScreen in reverse order: bar offset, scale, then the shift from the design
    // area's corner to its centre.
    return {(p.x - ViewportX()) / s + position.x - designWidth / 2, (p.y - ViewportY()) / s + position.y - designHeight / 2};
}

CameraView ViewOf(const Camera* camera, int frameWidth, int frameHeight) {
    CameraView v;
    if (camera) {
        const Vec3 p = camera->sceneObject().WorldPosition();
        v.position = {p.x, p.y};
        v.designWidth = camera->designWidth;
        v.designHeight = camera->designHeight;
    }
    v.frameWidth = frameWidth;
    v.frameHeight = frameHeight;
    return v;
}

namespace {
void SizeOfScreen(World& world, float designWidth, float designHeight, int& w, int& h) {
    if (const Screen* s = world.Find<Screen>(); s && s->width > 0 && s->height > 0) {
        w = s->width;
        h = s->height;
    } else {
        // With the frame as large as the design area the scale is 1 and there are no bars; the
        // cast drops any fraction.
        w = static_cast<int>(designWidth);
        h = static_cast<int>(designHeight);
    }
}

Camera* FirstCamera(SceneObject& o) {
    // Returning before the children are visited makes an inactive object hide its whole subtree.
    if (!o.activeSelf()) return nullptr;
    for (auto& c : o.components())
        if (auto* cam = dynamic_cast<Camera*>(c.get()); cam && cam->enabled) return cam;
    for (auto& child : o.children())
        if (Camera* cam = FirstCamera(*child)) return cam;
    return nullptr;
}
}  // namespace

CameraView MainView(World& world) {
    const Camera* cam = Camera::Main(world);
    CameraView defaults;
    int w = 0, h = 0;
    // The fallback size must come from the same camera that ViewOf gets, or the view would be
    // scaled.
    SizeOfScreen(world, cam ? cam->designWidth : defaults.designWidth, cam ? cam->designHeight : defaults.designHeight, w, h);
    return ViewOf(cam, w, h);
}

Camera* Camera::Main(World& world) {
    Scene* scene = world.scene();
    if (!scene) return nullptr;
    for (auto& root : scene->roots())
        if (Camera* cam = FirstCamera(*root)) return cam;
    return nullptr;
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    int w = 0, h = 0;
    SizeOfScreen(world(), designWidth, designHeight, w, h);
    const CameraView v = ViewOf(this, w, h);
    const Vec2 p = v.ScreenToWorld({screen.x, screen.y});
    // Orthographic: the depth in front of the camera only sets z.
    return {p.x, p.y, sceneObject().WorldPosition().z + screen.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    int w = 0, h = 0;
    SizeOfScreen(this->world(), designWidth, designHeight, w, h);
    const CameraView v = ViewOf(this, w, h);
    const Vec2 p = v.WorldToScreen({world.x, world.y});
    // Inverse of the z step in ScreenToWorldPoint: camera z -10 and world z 0 give 10, which
    // converts back to 0.
    return {p.x, p.y, world.z - sceneObject().WorldPosition().z};
}

}  // namespace engine
