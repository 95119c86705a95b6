/*
 * Lays out a row of pages with their dots once at start, then turns pointer input into page turns
 * frame by frame. A press records where the content was grabbed, a drag moves the content
 * directly, and a release picks the page and starts a glide that later frames carry on. Drag and
 * glide share `targetPosition`, while `moving` and `performLerp` say which of them is under way.
 * `currentScreenNum` counts from 1, but the page, position and dot lists are indexed from 0.
 */
#include "src/ui/scroll_view_script.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/scene.h"
#include "engine/core/schema.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"

namespace game {

using engine::Handle;
using engine::SceneObject;
using engine::Vec3;

namespace {

// The glide covers this share of the remaining distance each frame, and ends (snapping onto
// the target) once it is closer than kSnapDistance world units.
constexpr float kLerpFactor = 0.1f;
constexpr float kSnapDistance = 0.1f;

// Looks the handle up at each use instead of keeping a pointer, so an object destroyed since the
// last frame gives an error naming the field.
SceneObject& Require(const ScrollViewScript& self, const Handle<SceneObject>& ref, const std::string& field) {
    if (SceneObject* o = ref.Get()) return *o;
    throw std::runtime_error("ScrollViewScript on " + self.sceneObject().Path() + ": " + field +
                             " is not set or its object is gone; set it in the scene");
}

}  // namespace

void ScrollViewScript::Describe(engine::Schema<ScrollViewScript>& s) {
    s.Field("objects", &ScrollViewScript::objects)
        .Field("objectsParent", &ScrollViewScript::objectsParent)
        .Field("positionIndicatorsParent", &ScrollViewScript::positionIndicatorsParent)
        .Field("minDistanceToScroll", &ScrollViewScript::minDistanceToScroll)
        .Field("distanceBetweenIndicators", &ScrollViewScript::distanceBetweenIndicators)
        .Field("twoObjectsDistance", &ScrollViewScript::twoObjectsDistance)
        .Field("indicatorPrefabRef", &ScrollViewScript::indicatorPrefabRef)
        .Field("blankSpriteRef", &ScrollViewScript::blankSpriteRef)
        .Field("SelectedSpriteRef", &ScrollViewScript::SelectedSpriteRef);
}

void ScrollViewScript::initializeScrollView() {
    initializeVariables();
    arrangeAndInitializePositions();
    instantiatePositionIndicator();
    refreshCurrentScreenIndicator();
}

// Has to run before the other setup steps: they write `positions` by index and size the dot row
// from `maxScreens`.
void ScrollViewScript::initializeVariables() {
    moving = false;
    currentScreenNum = 1;
    maxScreens = static_cast<int>(objects.size());
    positions.assign(objects.size(), 0.0f);
}

void ScrollViewScript::arrangeAndInitializePositions() {
    currentPosition = 0;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        SceneObject& page = Require(*this, objects[k], "objects[" + std::to_string(k) + "]");
        page.localPosition = {currentPosition, 0, page.WorldPosition().z};
        // The holder moves the opposite way to the page it brings in. With a spacing of 10, three
        // pages sit at local x 0, 10 and 20, and the holder's stops are 0, -10 and -20.
        positions[k] = -currentPosition;
        currentPosition += twoObjectsDistance;
    }
    SceneObject& self = sceneObject();
    self.SetWorldPosition({self.WorldPosition().x, 5, 0});
}

void ScrollViewScript::instantiatePositionIndicator() {
    indicators.assign(static_cast<std::size_t>(maxScreens), nullptr);
    // With no pages it returns before the prefab and the holder are required, so an empty view may
    // leave both unset.
    if (maxScreens < 1) return;
    SceneObject& prefab = Require(*this, indicatorPrefabRef, "indicatorPrefabRef");
    SceneObject& holder = Require(*this, positionIndicatorsParent, "positionIndicatorsParent");
    const float s = distanceBetweenIndicators;
    const int n = maxScreens;
    // An odd row is centred on x = 0; an even one starts a whole half row left, so it sits half
    // a spacing left of centre.
    float x = n % 2 == 0 ? -0.5f * static_cast<float>(n) * s : -0.5f * static_cast<float>(n - 1) * s;
    // With a spacing of 2, three dots land at x -2, 0 and 2, and four at -4, -2, 0 and 2. These
    // are world positions, so the row does not follow the holder's x.
    for (int k = 0; k < n; ++k) {
        SceneObject& dot = sceneObject().scene().Instantiate(prefab, nullptr);
        dot.SetParent(&holder, true);
        const Vec3 at = dot.WorldPosition();
        dot.SetWorldPosition({x, at.y, at.z});
        indicators[static_cast<std::size_t>(k)] = &dot;
        x += s;
    }
}

void ScrollViewScript::refreshCurrentScreenIndicator() {
    for (int k = 0; k < maxScreens; ++k) {
        SceneObject& dot = Require(*this, indicators[static_cast<std::size_t>(k)], "indicator " + std::to_string(k + 1));
        auto* renderer = dot.GetComponent<engine::SpriteRenderer>();
        if (!renderer)
            throw std::runtime_error("ScrollViewScript on " + sceneObject().Path() + ": the indicator " + dot.Path() +
                                     " has no SpriteRenderer; give indicatorPrefabRef one");
        // Sets the sprite of the whole row, so the dot of the page just left goes back to blank
        // without anyone remembering which it was.
        renderer->sprite = k + 1 == currentScreenNum ? SelectedSpriteRef : blankSpriteRef;
    }
}

void ScrollViewScript::Update() {
    const engine::Input& input = world().Get<engine::Input>();
    bool follow = true;
    if (input.GetMouseButtonDown(0)) {
        SceneObject& content = Require(*this, objectsParent, "objectsParent");
        const Vec3 pointer = PointerWorldPosition();
        targetPosition = content.WorldPosition();
        // Keeping the grab offset stops the content from jumping to the pointer. Content at x 0
        // grabbed at 3 gives an offset of 3; when the pointer reaches 1, the content goes to -2.
        positionDiff = pointer - content.WorldPosition();
        moving = true;
        startingPosition = pointer.x;
    } else if (input.GetMouseButtonUp(0)) {
        // A release with no press before it starts no glide and turns no page.
        if (moving) {
            performLerp = true;
            setEndPosition();
        }
        moving = false;
        follow = false;  // a release goes straight to the glide step
    }
    // With a second finger down the content stops following, but `moving` stays true, so the
    // release can still turn the page.
    if (follow && moving && GetTouchState()) {
        targetPosition.x = PointerWorldPosition().x - positionDiff.x;
        Require(*this, objectsParent, "objectsParent").SetWorldPosition(targetPosition);
        return;  // no glide step while the content follows the finger
    }
    if (performLerp) performLerpToTargetPosition();
}

bool ScrollViewScript::GetTouchState() const {
    const engine::Input& input = world().Get<engine::Input>();
    // The mouse is the desktop's one touch: with no touch screen in use, its held button is a
    // single finger on the glass, so the row follows it during a drag as it follows a finger.
    if (input.touchCount() == 0) return input.GetMouseButton(0);
    if (input.touchCount() != 1) return false;
    const engine::TouchPhase phase = input.GetTouch(0).phase;
    return phase == engine::TouchPhase::Began || phase == engine::TouchPhase::Moved ||
           phase == engine::TouchPhase::Stationary;
}

// Measures the whole drag from press to release. With a minimum of 2, a press at x 5 released at 1
// gives 4 and goes to the next page; released at 4 it gives 1, and the content glides back to the
// current page. A distance equal to the minimum turns nothing, and the first and last pages stop
// the count.
void ScrollViewScript::setEndPosition() {
    const float delta = startingPosition - PointerWorldPosition().x;  // positive: the pointer moved left
    if (delta > minDistanceToScroll) {
        if (currentScreenNum < maxScreens) ++currentScreenNum;
    } else if (delta < -minDistanceToScroll) {
        if (currentScreenNum >= 2) --currentScreenNum;
    }
    refreshCurrentScreenIndicator();
    SceneObject& content = Require(*this, objectsParent, "objectsParent");
    // Starts from the content's own position so that y and z stay as they are; only x is aimed at
    // the page.
    targetPosition = content.WorldPosition();
    // With no pages there is no page to land on: the content glides nowhere.
    if (!positions.empty()) targetPosition.x = positions[static_cast<std::size_t>(currentScreenNum - 1)];
}

void ScrollViewScript::performLerpToTargetPosition() {
    SceneObject& content = Require(*this, objectsParent, "objectsParent");
    Vec3 now = content.WorldPosition();
    // The gap shrinks to nine tenths on each call: 10 becomes 9, then 8.1, and falls under the
    // snap distance after 44 calls. The step ignores frame time, so the glide takes less time at a
    // higher frame rate.
    now.x = now.x + (targetPosition.x - now.x) * kLerpFactor;
    content.SetWorldPosition(now);
    if (std::abs(now.x - targetPosition.x) < kSnapDistance) {
        performLerp = false;
        // Shrinking by a share would leave a small remainder, so the last step sets the exact
        // target.
        content.SetWorldPosition(targetPosition);
    }
}

Vec3 ScrollViewScript::PointerWorldPosition() const {
    const engine::Input& input = world().Get<engine::Input>();
    const engine::Camera* camera = engine::Camera::Main(world());
    if (!camera)
        throw std::runtime_error("ScrollViewScript on " + sceneObject().Path() +
                                 ": the scene has no enabled Camera to turn the pointer into a world point; add one");
    return camera->ScreenToWorldPoint({input.mousePosition.x, input.mousePosition.y, 0});
}

}  // namespace game
