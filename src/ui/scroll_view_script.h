#pragma once
// A paged horizontal scroll view: a row of pages (`objects`, children of `objectsParent`) that
// the user swipes sideways one page at a time, with one indicator dot per page under
// `positionIndicatorsParent`, the current page's dot drawn with `SelectedSpriteRef`.
//
// A press anywhere starts a drag; while exactly one touch is active (or, with no touches, the
// mouse button is held: the mouse counts as the one touch) the content follows the pointer; the release turns at most one page when the pointer travelled more than
// `minDistanceToScroll` world units, and the content then glides there, a tenth of the
// remaining way per frame. Everything is in world units, through the main camera.
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"
#include "engine/core/sprite.h"

namespace game {

class ScrollViewScript : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ScrollViewScript";
    static void Describe(engine::Schema<ScrollViewScript>& s);

    // Set in the scene.
    std::vector<engine::Handle<engine::SceneObject>> objects;  // the pages, first = page 1
    engine::Handle<engine::SceneObject> objectsParent;          // the holder that moves
    engine::Handle<engine::SceneObject> positionIndicatorsParent;
    float minDistanceToScroll = 0;
    float distanceBetweenIndicators = 1.0f;
    float twoObjectsDistance = 0;
    engine::Handle<engine::SceneObject> indicatorPrefabRef;  // copied once per page; has a SpriteRenderer
    std::shared_ptr<engine::Sprite> blankSpriteRef;
    std::shared_ptr<engine::Sprite> SelectedSpriteRef;

    void Start() override { initializeScrollView(); }
    void Update() override;

    // Read-only views of the working state, for scripts and tests.
    int CurrentScreenNum() const { return currentScreenNum; }
    const std::vector<float>& Positions() const { return positions; }
    const std::vector<engine::Handle<engine::SceneObject>>& Indicators() const { return indicators; }
    bool Gliding() const { return performLerp; }

private:
    void initializeScrollView();
    void initializeVariables();
    void arrangeAndInitializePositions();
    void instantiatePositionIndicator();
    void refreshCurrentScreenIndicator();
    bool GetTouchState() const;
    void setEndPosition();
    void performLerpToTargetPosition();
    // The pointer's screen position at depth 0, in world coordinates through the main camera.
    engine::Vec3 PointerWorldPosition() const;

    std::vector<float> positions;  // objectsParent's x for each page: 0, -d, -2d, ...
    std::vector<engine::Handle<engine::SceneObject>> indicators;
    engine::Vec3 targetPosition{};
    engine::Vec3 positionDiff{};  // grab offset: pointer minus content at the press
    int maxScreens = 0;
    int currentScreenNum = 1;
    bool moving = false;
    bool performLerp = false;
    float currentPosition = 0;
    float startingPosition = 0;
};

}  // namespace game
