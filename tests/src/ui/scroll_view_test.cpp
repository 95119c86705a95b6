// The paged scroll view: its layout at start, page turning on release, the glide, and how the
// content follows one finger.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "src/share/share_types.h"
#include "src/ui/scroll_view_script.h"
#include "tests/harness/test_world.h"

namespace game {
namespace {

using engine::TouchPhase;
using engine::Vec3;

void RegisterTypes(engine::TypeRegistry& types) {
    RegisterShareAndUiTypes(types);
    types.Register<engine::Camera>();
    types.Register<engine::SpriteRenderer>();
}

// Pages 10 world units apart, dots 2 apart. The content holder, the dot holder, the template
// and the view's own object all sit off the origin, so that world and local values differ.
std::string SceneJson(int pages) {
    std::string list, children;
    for (int k = 1; k <= pages; ++k) {
        list += std::string(k > 1 ? "," : "") + "\"/Content/P" + std::to_string(k) + "\"";
        children += std::string(k > 1 ? "," : "") + R"({"name":"P)" + std::to_string(k) + R"(","position":[50,7,3]})";
    }
    return R"({"name":"scroll-)" + std::to_string(pages) + R"(","objects":[
        {"name":"Camera","components":[{"type":"Camera"}]},
        {"name":"Scroll","position":[3,1,2],"components":[{"type":"ScrollViewScript","fields":{
            "objects":[)" + list + R"(],"objectsParent":"/Content","positionIndicatorsParent":"/Dots",
            "distanceBetweenIndicators":2,"twoObjectsDistance":10,"indicatorPrefabRef":"/Dot"}}]},
        {"name":"Content","position":[0,-1,0.5],"children":[)" + children + R"(]},
        {"name":"Dots","position":[1,-3,0]},
        {"name":"Dot","position":[7,4,1],"components":[{"type":"SpriteRenderer"}]}]})";
}

// What the pointer does in one frame, at a world x (turned into the screen point that the
// main camera maps there).
struct PointerFrame {
    float worldX = 0;
    bool down = false, held = false, up = false;
    std::vector<TouchPhase> touches;  // one finger per entry; none: a mouse
};

class ScrollViewTest : public ::testing::Test {
protected:
    ScrollViewTest() : w(RegisterTypes) {
        input = &w.world().Provide(std::make_unique<engine::Input>());
        w.world().AddHook(engine::Phase::Input, [this] {
            const engine::Vec2 at = Screen(next.worldX);
            input->SetMouse(at, next.down, next.held, next.up);
            std::vector<engine::Touch> touches;
            for (std::size_t i = 0; i < next.touches.size(); ++i)
                touches.push_back({static_cast<int>(i), at, next.touches[i]});
            input->SetTouches(std::move(touches));
            next = {};
        });
    }

    ScrollViewScript& Load(int pages) {
        w.Load(SceneJson(pages));
        auto& view = *w.Find("/Scroll").GetComponent<ScrollViewScript>();
        view.blankSpriteRef = blank;
        view.SelectedSpriteRef = selected;
        return view;
    }

    engine::Camera& Camera() { return *engine::Camera::Main(w.world()); }
    engine::Vec2 Screen(float worldX) {
        const Vec3 s = Camera().WorldToScreenPoint({worldX, 0, 0});
        return {s.x, s.y};
    }
    // The world x the view reads for the pointer placed at worldX.
    float PointerX(float worldX) { return Camera().ScreenToWorldPoint({Screen(worldX).x, Screen(worldX).y, 0}).x; }

    void Step(PointerFrame f) {
        next = std::move(f);
        w.Frames(1);
    }
    // A drag from one world x to another and the release there; `touch`: with one finger.
    void Swipe(float fromX, float toX, bool touch) {
        const std::vector<TouchPhase> none;
        Step({fromX, true, true, false, touch ? std::vector{TouchPhase::Began} : none});
        Step({toX, false, true, false, touch ? std::vector{TouchPhase::Moved} : none});
        Step({toX, false, false, true, touch ? std::vector{TouchPhase::Ended} : none});
    }
    Vec3 Content() { return w.Find("/Content").WorldPosition(); }
    // Which dot shows the selected sprite, from 1; 0 when none or several do.
    int SelectedDot(const ScrollViewScript& view) {
        int found = 0;
        for (std::size_t k = 0; k < view.Indicators().size(); ++k) {
            const auto& sprite = view.Indicators()[k]->GetComponent<engine::SpriteRenderer>()->sprite;
            if (sprite == selected) found = found ? -1 : static_cast<int>(k) + 1;
            else EXPECT_EQ(sprite, blank);
        }
        return found < 0 ? 0 : found;
    }

    engine::test::TestWorld w;
    engine::Input* input = nullptr;
    PointerFrame next;
    std::shared_ptr<engine::Sprite> blank = std::make_shared<engine::Sprite>();
    std::shared_ptr<engine::Sprite> selected = std::make_shared<engine::Sprite>();
};

TEST_F(ScrollViewTest, StartLaysOutPagesAndOneDotPerPageCentredOrHalfASpacingLeft) {
    struct Case {
        int pages;
        std::vector<float> dotX;  // spacing 2
    };
    for (const Case& c : {Case{1, {0}}, Case{2, {-2, 0}}, Case{3, {-2, 0, 2}}, Case{4, {-4, -2, 0, 2}}}) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages");
        ScrollViewScript& view = Load(c.pages);
        w.Frames(1);

        ASSERT_EQ(w.Find("/Dots").children().size(), c.dotX.size());
        ASSERT_EQ(view.Indicators().size(), c.dotX.size());
        for (std::size_t k = 0; k < c.dotX.size(); ++k) {
            EXPECT_EQ(view.Indicators()[k]->parent(), &w.Find("/Dots"));
            // The template's world y and z are kept; only x is set.
            EXPECT_EQ(view.Indicators()[k]->WorldPosition(), (Vec3{c.dotX[k], 4, 1}));
        }
        EXPECT_EQ(SelectedDot(view), 1);

        std::vector<float> positions;
        for (int k = 0; k < c.pages; ++k) {
            positions.push_back(-10.0f * static_cast<float>(k));
            // x from the layout, y 0, and z from the page's world z before the layout.
            EXPECT_EQ(w.Find("/Content/P" + std::to_string(k + 1)).localPosition, (Vec3{10.0f * static_cast<float>(k), 0, 3.5f}));
        }
        EXPECT_EQ(view.Positions(), positions);
        EXPECT_EQ(w.Find("/Scroll").WorldPosition(), (Vec3{3, 5, 0}));
        EXPECT_TRUE(w.ErrorTexts().empty());
    }
}

TEST_F(ScrollViewTest, ReleaseTurnsOnlyPastTheThresholdAndMovesTheSelectedDot) {
    ScrollViewScript& view = Load(3);
    // Exactly the travel the view will measure between world x 1 and 0.25.
    const float threshold = PointerX(1.0f) - PointerX(0.25f);
    view.minDistanceToScroll = threshold;
    w.Frames(1);

    struct Case {
        float fromX, toX;
        int page;
    };
    const Case cases[] = {
        {1.0f, 0.25f, 1},  // left, exactly the threshold
        {1.0f, 0.0f, 2},   // left, past it
        {0.25f, 1.0f, 2},  // right, exactly the threshold
        {0.0f, 1.0f, 1},   // right, past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromX) + " -> " + std::to_string(c.toX));
        Swipe(c.fromX, c.toX, false);
        w.Frames(60);
        EXPECT_EQ(view.CurrentScreenNum(), c.page);
        EXPECT_EQ(SelectedDot(view), c.page);
        EXPECT_EQ(Content().x, view.Positions()[static_cast<std::size_t>(c.page - 1)]);
    }
}

TEST_F(ScrollViewTest, OnePagePerReleaseAndNoTurningPastEitherEnd) {
    ScrollViewScript& view = Load(3);
    w.Frames(1);
    struct Case {
        float fromX, toX;
        int page;
        float contentX;
    };
    const Case cases[] = {
        {0, 3, 1, 0},        // right on the first page: back to it
        {0, -25, 2, -10},    // two and a half pages to the left: one page
        {0, -0.5f, 3, -20},  // any leftward travel with the default threshold 0
        {0, -4, 3, -20},     // left on the last page: back to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromX) + " -> " + std::to_string(c.toX));
        Swipe(c.fromX, c.toX, true);
        EXPECT_TRUE(view.Gliding());
        w.Frames(80);
        EXPECT_FALSE(view.Gliding());
        EXPECT_EQ(view.CurrentScreenNum(), c.page);
        EXPECT_EQ(Content(), (Vec3{c.contentX, -1, 0.5f}));
    }
}

// The mouse is the desktop's one touch: the row follows it while its button is held, as it
// follows a single finger, and the release glides on from where the row was left.
TEST_F(ScrollViewTest, WithAMouseTheContentFollowsTheDragAsOneFingerAndGlidesOnFromThere) {
    ScrollViewScript& view = Load(2);
    w.Frames(1);
    Step({1, true, true, false, {}});
    EXPECT_EQ(Content(), (Vec3{0, -1, 0.5f}));
    Step({-2, false, true, false, {}});
    EXPECT_FLOAT_EQ(Content().x, PointerX(-2) - PointerX(1));
    Step({-4, false, true, false, {}});
    const float left = PointerX(-4) - PointerX(1);
    EXPECT_FLOAT_EQ(Content().x, left);
    EXPECT_EQ(Content().y, -1);
    Step({-4, false, false, true, {}});
    EXPECT_EQ(view.CurrentScreenNum(), 2);
    EXPECT_FLOAT_EQ(Content().x, left + (-10 - left) * 0.1f) << "the glide starts where the drag left the row";
    for (int frames = 0; view.Gliding() && frames < 100; ++frames) w.Frames(1);
    EXPECT_EQ(Content(), (Vec3{-10, -1, 0.5f}));
}

TEST_F(ScrollViewTest, ContentFollowsExactlyOneActiveTouchWithTheGrabOffset) {
    Load(3);
    w.Frames(1);
    // Grabbed 2 units right of the holder's origin.
    Step({2, true, true, false, {TouchPhase::Began}});
    EXPECT_EQ(Content(), (Vec3{0, -1, 0.5f}));
    Step({-1, false, true, false, {TouchPhase::Moved}});
    EXPECT_FLOAT_EQ(Content().x, PointerX(-1) - PointerX(2));

    struct Case {
        const char* what;
        float pointerX;
        std::vector<TouchPhase> touches;
        bool follows;
    };
    const Case cases[] = {
        {"a second finger", -4, {TouchPhase::Moved, TouchPhase::Began}, false},
        {"two fingers resting", -4, {TouchPhase::Stationary, TouchPhase::Stationary}, false},
        {"one finger again", -5, {TouchPhase::Moved}, true},
        {"one finger resting", -6, {TouchPhase::Stationary}, true},
        {"the touch cancelled", -8, {TouchPhase::Canceled}, false},
        {"no touch, the button held: the mouse", -9, {}, true},
    };
    float expectedX = Content().x;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Step({c.pointerX, false, true, false, c.touches});
        if (c.follows) expectedX = PointerX(c.pointerX) - PointerX(2);
        EXPECT_FLOAT_EQ(Content().x, expectedX);
        EXPECT_EQ(Content().y, -1);
        EXPECT_EQ(Content().z, 0.5f);
    }
}

}  // namespace
}  // namespace game
