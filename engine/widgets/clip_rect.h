#pragma once
// A window onto part of the scene: the object and everything below it are drawn only inside
// this rectangle (`size`, in the object's own units, centred on it), and pointer presses outside
// it do not reach them. A scrolling list keeps its rows under one so that the rows scrolled out
// of view neither show past the panel nor catch presses meant for what lies beside it. Clip
// rectangles nest: an object inside two is clipped to where both overlap. The rectangle is kept
// upright on screen (a turned object clips to the box around its turned rectangle).
#include <optional>

#include "engine/core/component.h"
#include "engine/core/type_info.h"

namespace engine {

class SceneObject;

class ClipRect : public Component {
public:
    static constexpr const char* kTypeName = "ClipRect";
    Vec2 size{100, 100};
    static void Describe(Schema<ClipRect>& s);
};

// An upright box in world units (y up).
struct WorldBox {
    float left = 0, bottom = 0, right = 0, top = 0;
    bool Holds(Vec2 p) const { return p.x >= left && p.x <= right && p.y >= bottom && p.y <= top; }
    bool Empty() const { return right <= left || top <= bottom; }
    friend bool operator==(const WorldBox&, const WorldBox&) = default;
};

// Where the object may be drawn and pressed: the overlap of the enabled ClipRects on it and on
// its parents; nullopt when none clips it.
std::optional<WorldBox> ClipBoxOf(const SceneObject& object);

// Whether a clip rectangle hides the object at that world point.
bool ClippedAt(const SceneObject& object, Vec2 worldPoint);

}  // namespace engine
