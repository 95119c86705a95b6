// A scrolling list in a clipped window, through the real paths: what the frame shows inside and
// outside the window, which presses reach the rows, and drags, touches and the wheel scrolling.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/input/scroll_rect.h"
#include "engine/widgets/clip_rect.h"
#include "tests/engine/render/platform_world.h"

namespace engine::test {
namespace {

using A = PointerEvent::Action;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A 600 x 600 window at the centre holds a column of six red 500 x 300 rows (1800 tall): rows
// 0 and 1 show, row 2 lies just below the window, over a blue button ("under") outside it.
std::string SceneJson() {
    std::string rows;
    for (int i = 0; i < 6; ++i) {
        if (i) rows += ",";
        rows += R"({ "name": "Row)" + std::to_string(i) + R"(", "components": [
            { "type": "Image", "fields": { "size": [500, 300], "color": [1, 0, 0, 1], "order": 3 } },
            { "type": "EventProbe", "fields": { "label": "row )" + std::to_string(i) + R"(" } },
            { "type": "Button", "fields": { "onClick": [ { "target": "/View/Rows/Row)" + std::to_string(i) +
                R"(", "method": "EventProbe.Ping" } ] } } ] })";
    }
    return R"({ "name": "list", "objects": [
  { "name": "Camera", "components": [ { "type": "Camera", "fields": { "background": [0, 0, 0, 1] } } ] },
  { "name": "Under", "position": [0, -450, 0], "components": [
      { "type": "Image", "fields": { "size": [900, 300], "color": [0, 0, 1, 1], "order": 1 } },
      { "type": "EventProbe", "fields": { "label": "under" } },
      { "type": "Button", "fields": { "onClick": [ { "target": "/Under", "method": "EventProbe.Ping" } ] } } ] },
  { "name": "View", "components": [
      { "type": "Image", "fields": { "size": [600, 600], "color": [0, 0, 0, 0], "order": 2 } },
      { "type": "ClipRect", "fields": { "size": [600, 600] } },
      { "type": "ScrollRect", "fields": { "content": "/View/Rows", "wheelStep": 100 } } ],
    "children": [ { "name": "Rows", "position": [-250, 0, 0], "components": [
        { "type": "GridLayout", "fields": { "cellSize": [500, 300], "columns": 1 } } ], "children": [ )" +
           rows + "] } ] } ] }";
}

class ScrollList : public ::testing::Test {
protected:
    void SetUp() override {
        w.Load(SceneJson());
        w.Frames(1);
        w.ClearLog();
    }
    ScrollRect& scroll() { return *w.Find("/View").GetComponent<ScrollRect>(); }
    void Mouse(A action, Vec2 worldPoint) {
        w.input().Mouse(action, w.ScreenOf(worldPoint));
        w.Frames(1);
    }
    // Presses at `from`, moves to `to` in `steps` frames, releases there.
    void Drag(Vec2 from, Vec2 to, int steps = 6, bool finger = false) {
        auto send = [&](A action, Vec2 at) {
            if (finger)
                w.input().Finger(action, 0, w.ScreenOf(at));
            else
                w.input().Mouse(action, w.ScreenOf(at));
            w.Frames(1);
        };
        send(A::Down, from);
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            send(A::Move, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
        send(A::Up, to);
    }
    void Click(Vec2 at) {
        Mouse(A::Down, at);
        Mouse(A::Up, at);
    }
    std::vector<std::string> Pings() {
        std::vector<std::string> pings = w.Events();
        w.ClearLog();
        return pings;
    }
    Pixel At(Vec2 worldPoint) { return PixelAt(w.Frame(), w.ScreenOf(worldPoint)); }
    PlatformWorld w;
};

TEST_F(ScrollList, RowsShowOnlyInsideTheWindow) {
    EXPECT_PRED2(Near, At({0, 150}), (Pixel{255, 0, 0, 255}));
    EXPECT_PRED2(Near, At({0, -280}), (Pixel{255, 0, 0, 255})) << "just inside the window's bottom edge";
    // Row 2 lies over the button below the window: there the button shows, not the row.
    EXPECT_PRED2(Near, At({0, -320}), (Pixel{0, 0, 255, 255}));
    EXPECT_PRED2(Near, At({0, -450}), (Pixel{0, 0, 255, 255}));
    // Rows wholly outside the window are not drawn at all; the others carry the window.
    std::size_t rowItems = 0;
    for (const DrawItem& d : w.renderer().lastDrawList()) {
        if (d.rgba != PackColor({1, 0, 0, 1})) continue;
        ++rowItems;
        EXPECT_TRUE(d.clipped);
    }
    EXPECT_EQ(rowItems, 2u) << "rows 0 and 1";
}

TEST_F(ScrollList, PressesOutsideTheWindowDoNotReachRowsBelowIt) {
    Click({0, -450});  // row 2's centre, outside the window
    EXPECT_THAT(Pings(), ElementsAre("ping under"));
    Click({0, -150});
    EXPECT_THAT(Pings(), ElementsAre("ping row 1"));
}

TEST_F(ScrollList, ADragScrollsAndIsNoClickASmallMoveStillClicks) {
    EXPECT_EQ(scroll().MaxScroll(), 1200);
    Drag({0, -150}, {0, 150});
    EXPECT_THAT(Pings(), IsEmpty()) << "the row pressed first is not clicked";
    EXPECT_NEAR(scroll().scroll(), 300, 0.5);
    // Row 2 is in the window now, where row 1 was, and takes presses.
    EXPECT_PRED2(Near, At({0, -250}), (Pixel{255, 0, 0, 255}));
    Click({0, -150});
    EXPECT_THAT(Pings(), ElementsAre("ping row 2"));
    Drag({0, 100}, {10, 108});
    EXPECT_THAT(Pings(), ElementsAre("ping row 1")) << "a press that moved a little is a click";
    EXPECT_NEAR(scroll().scroll(), 300, 0.5);
    // A drag may start between rows' buttons or end outside the window.
    Drag({0, 250}, {0, -700});
    EXPECT_NEAR(scroll().scroll(), 0, 0.5) << "never above the first row";
}

TEST_F(ScrollList, TheRangeEndsAtTheLastRowAndFollowsTheContent) {
    Drag({0, -250}, {0, 800}, 10, /*finger=*/true);
    EXPECT_NEAR(scroll().scroll(), 1050, 0.5) << "a finger drags as the mouse does";
    Drag({0, -250}, {0, 800}, 10, /*finger=*/true);
    EXPECT_EQ(scroll().scroll(), 1200) << "the last row's bottom at the window's bottom";
    Click({0, -150});
    EXPECT_THAT(Pings(), ElementsAre("ping row 5"));
    // Fewer rows: the list comes back down so that its last row still ends at the bottom.
    w.Find("/View/Rows/Row5").SetActive(false);
    w.Find("/View/Rows/Row4").SetActive(false);
    w.Frames(1);
    EXPECT_EQ(scroll().scroll(), 600);
    Click({0, -150});
    EXPECT_THAT(Pings(), ElementsAre("ping row 3"));
}

TEST_F(ScrollList, TheWheelScrollsTheListUnderThePointerOnly) {
    w.input().Inject(WheelEvent{w.ScreenOf(Vec2{0, 0}), -2});  // towards the user: further down
    w.Frames(1);
    EXPECT_EQ(scroll().scroll(), 200);
    w.input().Inject(WheelEvent{w.ScreenOf(Vec2{0, 0}), 0.5f});
    w.Frames(1);
    EXPECT_EQ(scroll().scroll(), 150);
    w.input().Inject(WheelEvent{w.ScreenOf(Vec2{0, -450}), -3});  // over the button outside
    w.Frames(1);
    EXPECT_EQ(scroll().scroll(), 150);
    w.input().Inject(WheelEvent{w.ScreenOf(Vec2{0, 0}), 40});
    w.Frames(1);
    EXPECT_EQ(scroll().scroll(), 0);
}

TEST(ClipRects, NestedWindowsClipToTheirOverlap) {
    PlatformWorld w;
    w.Load(R"({ "name": "nest", "objects": [
      { "name": "Outer", "position": [100, 0, 0], "components": [ { "type": "ClipRect", "fields": { "size": [400, 400] } } ],
        "children": [ { "name": "Inner", "position": [200, 100, 0], "scale": [2, 2, 1],
          "components": [ { "type": "ClipRect", "fields": { "size": [100, 300] } } ],
          "children": [ { "name": "Leaf" } ] } ] },
      { "name": "Free" } ] })");
    const std::optional<WorldBox> box = ClipBoxOf(w.Find("/Outer/Inner/Leaf"));
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (WorldBox{200, -200, 300, 200}));  // inner 200..400 x -200..400, outer -100..300 x -200..200
    EXPECT_FALSE(ClipBoxOf(w.Find("/Free")));
    EXPECT_TRUE(ClippedAt(w.Find("/Outer/Inner/Leaf"), {350, 0}));
    EXPECT_FALSE(ClippedAt(w.Find("/Outer/Inner/Leaf"), {250, 0}));
    w.Find("/Outer/Inner").GetComponent<ClipRect>()->enabled = false;
    EXPECT_EQ(*ClipBoxOf(w.Find("/Outer/Inner/Leaf")), (WorldBox{-100, -200, 300, 200}));
}

}  // namespace
}  // namespace engine::test
