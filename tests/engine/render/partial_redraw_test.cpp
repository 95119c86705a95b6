// Frames in which little changed are drawn again only where they changed; each such frame must
// equal, pixel for pixel, the same frame drawn in full.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "engine/render/changed_area.h"
#include "engine/render/sprite_renderer.h"
#include "engine/widgets/label.h"
#include "tests/engine/render/platform_world.h"
#include "tests/harness/picture_diff.h"

namespace engine::test {
namespace {

// --- The changed area from two draw lists ---

DrawItem Item(float cx, float cy, std::uint32_t rgba = 0xffffffff) {
    DrawItem d;
    d.cx = cx, d.cy = cy, d.w = 10, d.h = 10, d.rgba = rgba;
    return d;
}

ItemPixels At(const DrawItem& d, bool sameWhenClipped = true, int source = 1) {
    ItemPixels p;
    p.bounds = {int(d.cx - d.w / 2) - 2, int(d.cy - d.h / 2) - 2, int(d.cx + d.w / 2) + 2, int(d.cy + d.h / 2) + 2};
    p.sameWhenClipped = sameWhenClipped;
    p.sourceKey = source;
    return p;
}

TEST(ChangedArea, HoldsWhatChangedWhereItWasAndIs) {
    const std::vector<DrawItem> before{Item(50, 50), Item(200, 200), Item(300, 300)};
    std::vector<ItemPixels> beforePx;
    for (const auto& d : before) beforePx.push_back(At(d));
    using Parts = std::vector<PixelRect>;
    struct Case {
        const char* what;
        std::function<void(std::vector<DrawItem>&, std::vector<ItemPixels>&)> change;
        std::optional<Parts> want;  // nullopt: drawn in full
    };
    const Case cases[] = {
        {"nothing", [](auto&, auto&) {}, Parts{}},
        {"moved", [](auto& d, auto& p) { d[1].cy = 220, p[1] = At(d[1]); }, Parts{{193, 193, 207, 227}}},
        {"tinted", [](auto& d, auto&) { d[0].rgba = 0x80808080; }, Parts{{43, 43, 57, 57}}},
        // The same item drawn from a sharper copy that landed: its pixels changed all the same.
        {"another copy", [](auto&, auto& p) { p[2].sourceKey = 2; }, Parts{{293, 293, 307, 307}}},
        {"two apart", [](auto& d, auto&) { d[0].rgba = d[2].rgba = 0x80808080; }, Parts{{43, 43, 57, 57}, {293, 293, 307, 307}}},
        {"cut to the frame", [](auto& d, auto& p) { d[0].cx = -50, p[0] = At(d[0]); }, Parts{{0, 43, 57, 57}}},
        {"one more on top", [](auto& d, auto& p) { d.push_back(Item(100, 100)), p.push_back(At(d.back())); }, Parts{{93, 93, 107, 107}}},
        {"one gone between", [](auto& d, auto& p) { d.erase(d.begin() + 1), p.erase(p.begin() + 1); }, Parts{{193, 193, 207, 207}}},
        // A scaled copy under a change is drawn whole: clipped it would sample differently. Here
        // it reaches the other change too, and the two become one.
        {"reaching a scaled copy",
         [](auto& d, auto& p) {
             d[1].cy = 205, p[1] = At(d[1]);
             d[2].rgba = 0x80808080;
             p[0].bounds = {40, 40, 300, 300}, p[0].sameWhenClipped = false;  // unchanged, drawn scaled
         },
         Parts{{40, 40, 307, 307}}},
        {"most of the frame", [](auto& d, auto& p) { d[0].w = d[0].h = 390, d[0].cx = d[0].cy = 200, p[0] = At(d[0]); }, std::nullopt},
    };
    for (const Case& c : cases) {
        auto now = before;
        auto nowPx = beforePx;
        c.change(now, nowPx);
        Parts parts{{1, 2, 3, 4}};  // what a frame before left there
        const bool inPart = ChangedArea(before, beforePx, now, nowPx, 400, 400, parts);
        EXPECT_EQ(inPart, c.want.has_value()) << c.what;
        if (inPart && c.want) {
            EXPECT_EQ(parts, *c.want) << c.what;
        }
    }
}

TEST(CoveringRect, HoldsATurnedRectangle) {
    EXPECT_EQ(CoveringRect(10.5f, 20, 10, 4, 0, 0, 0, 0), (PixelRect{10, 20, 21, 24}));
    // 90 degrees about its centre (15, 22): 4 wide and 10 high (a pixel more where the sine rounds).
    const PixelRect turned = CoveringRect(10, 20, 10, 4, 90, 15, 22, 0);
    EXPECT_TRUE(turned.Contains(PixelRect{13, 17, 17, 27}));
    EXPECT_LE(turned.x1 - turned.x0, 5);
    EXPECT_LE(turned.y1 - turned.y0, 11);
}

// --- Scenes with motion, every partly drawn frame checked against a full redraw ---

const char* kScene = R"({ "name": "motion", "objects": [
  { "name": "Camera", "components": [ { "type": "Camera", "fields": { "background": [0.2, 0.3, 0.4, 1] } } ] },
  { "name": "Back", "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/background.svg", "size": [1080, 1920] } } ] },
  { "name": "Tree", "position": [-250, -400, 0],
    "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/tree.svg", "size": [360, 480] } } ] },
  { "name": "Arm", "position": [200, 300, 0], "rotation": 12,
    "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg", "size": [300, 120] } } ] },
  { "name": "Hand", "position": [-150, 200, 0],
    "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/star.svg", "size": [160, 160], "color": [1, 1, 1, 0.8] } } ] },
  { "name": "Score", "position": [0, 800, 0],
    "components": [ { "type": "Label", "fields": { "text": "Score 0", "fontSize": 70, "size": [700, 120], "color": [1, 1, 0, 1] } } ] },
  { "name": "Panel", "active": false, "position": [0, -100, 0], "children": [
    { "name": "Board", "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/button.svg", "size": [700, 500] } } ] },
    { "name": "Title", "position": [0, 150, 0],
      "components": [ { "type": "Label", "fields": { "text": "Shop", "fontSize": 60, "size": [500, 100] } } ] } ] } ] })";

using Motion = std::function<void(PlatformWorld&, int frame)>;

struct Checked {
    int checked = 0, differing = 0, mostPixels = 0;
    int differingAtRest = 0;  // pixels the frame shown at the end differs from a full redraw by
};

Checked Play(const Motion& motion, int frames) {
    // 300 x 480: the design area with letterbox bars at the sides.
    PlatformWorld w(300, 480);
    w.Load(kScene);
    EXPECT_TRUE(w.SettleRasterisation());
    Checked run;
    w.renderer().CheckPartialFrames([&](const Picture& inPart, const Picture& inFull) {
        ++run.checked;
        const int differ = CountDifferentPixels(inPart, inFull);
        if (differ) ++run.differing;
        run.mostPixels = std::max(run.mostPixels, differ);
    });
    for (int f = 0; f < frames; ++f) {
        motion(w, f);
        w.Frames(1);
        // Real time between frames: copies asked for land while the draw list stays the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // At rest, once every copy has landed, the frame shown is the frame drawn in full.
    EXPECT_TRUE(w.SettleRasterisation());
    const Picture shown = w.renderer().ReadFrame();
    w.renderer().Invalidate();
    w.renderer().RenderFrame();
    run.differingAtRest = CountDifferentPixels(shown, w.renderer().ReadFrame());
    return run;
}

SceneObject& Obj(PlatformWorld& w, const char* path) { return w.Find(path); }

TEST(PartialRedraw, EveryPartlyDrawnFrameEqualsAFullRedraw) {
    struct Case {
        const char* what;
        Motion motion;
        int partlyDrawn = 10;  // frames drawn in part, at least
    };
    const Case cases[] = {
        {"a hint hand bobbing",
         [](PlatformWorld& w, int f) { Obj(w, "/Hand").localPosition.y = 200 + 40 * std::sin(0.4f * static_cast<float>(f)); }},
        {"parts turning and breathing (an idle animation)",
         [](PlatformWorld& w, int f) {
             const float t = static_cast<float>(f);
             Obj(w, "/Arm").localRotation = 12 + 6 * std::sin(0.3f * t);
             Obj(w, "/Tree").localScale = {1 + 0.03f * std::sin(0.2f * t), 1 + 0.03f * std::sin(0.2f * t), 1};
         }},
        // Grown once, then still: drawn from a stand-in copy until the sharper one lands from a
        // worker, with the draw list unchanged.
        {"a sharper copy landing mid-run", [](PlatformWorld& w, int f) { if (f == 2) Obj(w, "/Tree").localScale = {1.4f, 1.4f, 1}; }, 1},
        {"a tint changing",
         [](PlatformWorld& w, int f) {
             w.Find("/Hand").GetComponent<SpriteRenderer>()->color = {1, 1 - 0.05f * static_cast<float>(f % 6), 1, 0.6f + 0.05f * static_cast<float>(f % 5)};
         }},
        {"a label's text changing", [](PlatformWorld& w, int f) { w.Find("/Score").GetComponent<Label>()->text = "Score " + std::to_string(f * 7); }},
        {"objects hidden and shown", [](PlatformWorld& w, int f) {
             Obj(w, "/Tree").SetActive(f % 4 < 2);
             Obj(w, "/Hand").SetActive(f % 3 != 0);
         }},
        {"a panel opening with a pop",
         [](PlatformWorld& w, int f) {
             SceneObject& panel = Obj(w, "/Panel");
             if (f == 3) panel.SetActive(true);
             const float s = f < 3 ? 0.3f : std::min(1.0f, 0.3f + 0.1f * static_cast<float>(f - 3));
             panel.localScale = {s, s, 1};
         },
         5},
    };
    for (const Case& c : cases) {
        const Checked run = Play(c.motion, 30);
        EXPECT_GE(run.checked, c.partlyDrawn) << c.what << ": too few frames drawn in part to tell";
        EXPECT_EQ(run.differing, 0) << c.what << ": " << run.differing << " of " << run.checked
                                    << " partly drawn frames differ from a full redraw (up to " << run.mostPixels << " pixels)";
        EXPECT_EQ(run.differingAtRest, 0) << c.what << ": the frame at rest differs from a full redraw";
    }
}

TEST(PartialRedraw, ASmallMoveDrawsLittleAndAnUncoveredWindowAll) {
    PlatformWorld w(300, 480);
    w.Load(kScene);
    ASSERT_TRUE(w.SettleRasterisation());
    Renderer& r = w.renderer();
    const auto inPart = r.framesDrawnInPart(), drawn = r.framesDrawn();
    Obj(w, "/Hand").localPosition.y += 10;
    w.Frames(1);
    EXPECT_EQ(r.framesDrawn(), drawn + 1);
    EXPECT_EQ(r.framesDrawnInPart(), inPart + 1) << "the hand's move was drawn in full";
    r.Invalidate();
    w.Frames(1);
    EXPECT_EQ(r.framesDrawnInPart(), inPart + 1) << "an invalidated frame was drawn only in part";
    r.SetPartialRedraw(false);
    Obj(w, "/Hand").localPosition.y += 10;
    w.Frames(1);
    EXPECT_EQ(r.framesDrawnInPart(), inPart + 1);
    EXPECT_EQ(r.framesDrawn(), drawn + 3);
}

}  // namespace
}  // namespace engine::test
