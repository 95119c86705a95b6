// SVG art is rasterised once per size it is drawn at, on worker threads, and kept.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/render/sprite_renderer.h"
#include "engine/render/svg_rasteriser.h"
#include "tests/engine/render/platform_world.h"
#include "tests/harness/picture_diff.h"

namespace engine::test {
namespace {

const char* kBox = R"({ "name": "svg", "objects": [
  { "name": "Box", "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg" } } ] } ] })";

TEST(SvgCache, DrawnAgainTintedOrShownAgainWithoutRasterisingAgain) {
    PlatformWorld w(540, 960);
    w.Load(kBox);
    w.Frames(1);
    Renderer& r = w.renderer();
    EXPECT_EQ(r.svgRasterisations(), 1);
    auto* box = w.Find("/Box").GetComponent<SpriteRenderer>();
    for (int i = 0; i < 5; ++i) {
        r.Invalidate();
        box->color = {1, 1.0f - 0.1f * static_cast<float>(i), 1, 1.0f - 0.05f * static_cast<float>(i)};
        w.Frames(1);
    }
    w.Find("/Box").SetActive(false);
    w.Frames(3);
    w.Find("/Box").SetActive(true);
    w.Frames(1);
    EXPECT_EQ(r.svgRasterisations(), 1);
    EXPECT_PRED2(Near, PixelAt(r.ReadFrame(), w.ScreenOf("/Box")), (Pixel{194, 76, 45, 255}))
        << Show(PixelAt(r.ReadFrame(), w.ScreenOf("/Box")));
}

TEST(SvgCache, AnAnimatedSizeIsDrawnFromNearbyCopiesThenSharpAtRest) {
    PlatformWorld w(540, 960);
    w.Load(kBox);
    SceneObject& box = w.Find("/Box");
    // A pop: 0.3 to 1.12 to 1 over 36 frames, a new size in every frame.
    for (int f = 0; f <= 36; ++f) {
        const float t = static_cast<float>(f) / 36.0f;
        const float s = t < 0.6f ? 0.3f + (1.12f - 0.3f) * t / 0.6f : 1.12f - 0.12f * (t - 0.6f) / 0.4f;
        box.localScale = {s, s, 1};
        w.Frames(1);
    }
    // The first size at once; then, on the workers, a few nearer ones and sizes that held for
    // two frames (near the top of the pop), never one per frame. How many nearer ones depends
    // on how soon the workers finish each (12-16 seen, more on a busy machine), so the bound is
    // what tells "some" from "one per frame": under half of the 37 frames.
    EXPECT_LT(w.renderer().svgRasterisations(), 37 / 2);
    ASSERT_TRUE(w.SettleRasterisation());
    const Picture settled = w.renderer().ReadFrame();

    PlatformWorld fresh(540, 960);
    fresh.Load(kBox);
    EXPECT_EQ(CountDifferentPixels(settled, fresh.Frame()), 0) << "at rest the box is drawn from a copy of its own size";
}

// A hidden panel showing the same art at twice the size, as a shop panel shows the art of the
// screen behind it.
const char* kBoxAndHiddenPanel = R"({ "name": "svg", "objects": [
  { "name": "Box", "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg" } } ] },
  { "name": "Panel", "active": false, "children": [
    { "name": "Big", "scale": [2, 2, 1], "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg" } } ] } ] } ] })";

TEST(SvgCache, AHiddenPanelsArtIsMadeAheadAndDrawnSharpTheFrameItOpens) {
    PlatformWorld w(540, 960);
    w.Load(kBoxAndHiddenPanel);
    w.Frames(1);
    Renderer& r = w.renderer();
    // The workers make the panel's size while the panel is still hidden; nothing is drawn
    // again for it (nothing shown waits for it).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((r.RasterisationsOnWorkers() > 0 || r.svgRasterisations() < 2) && std::chrono::steady_clock::now() < until) {
        w.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(r.svgRasterisations(), 2) << "the box's size and the hidden panel's";
    EXPECT_EQ(r.PendingRasterisations(), 0u);
    const auto drawn = r.framesDrawn();
    w.Frames(3);
    EXPECT_EQ(r.framesDrawn(), drawn) << "art made ahead is no reason to draw an unchanged frame";

    w.Find("/Panel").SetActive(true);
    w.Frames(1);
    EXPECT_EQ(r.svgRasterisations(), 2);
    EXPECT_EQ(r.PendingRasterisations(), 0u) << "the panel was drawn from a copy of its own size, not a stand-in";
}

TEST(SvgRasteriser, EachDocumentAndWidthMadeOnceWhoeverAsks) {
    SvgRasteriser rasteriser(3, 64u << 20);
    std::vector<SvgDocument> docs;
    for (int i = 1; i <= 4; ++i)
        docs.push_back(std::make_shared<const std::string>("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(10 * i) +
                                                           "\" height=\"20\"><rect width=\"100%\" height=\"100%\" fill=\"#ff0000\"/></svg>"));
    for (int round = 0; round < 3; ++round)
        for (auto& d : docs)
            for (int width : {8, 16, 33}) rasteriser.Request(d, width);
    for (auto& d : docs)
        for (int width : {8, 16, 33}) {
            const auto r = rasteriser.Get(d, width);
            ASSERT_TRUE(r && r->surface);
            EXPECT_EQ(r->surface->w, width);
            EXPECT_EQ(r->surface->format->format, SDL_PIXELFORMAT_ARGB8888);
        }
    EXPECT_EQ(rasteriser.rasterised(), 12);
    EXPECT_EQ(rasteriser.Pending(), 0u);

    const auto broken = std::make_shared<const std::string>("<svg width=\"10\" height=\"10\"><path d=\"");
    const auto bad = rasteriser.Get(broken, 10);
    ASSERT_TRUE(bad);
    EXPECT_TRUE(!bad->surface || bad->surface->w == 10);  // refused with a reason, or drawn empty
}

TEST(SvgRasteriser, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
    // Room for about two 100 x 100 rasters (40 KB each).
    SvgRasteriser rasteriser(0, 90'000);
    const auto doc = std::make_shared<const std::string>(R"(<svg width="10" height="10"><rect width="10" height="10"/></svg>)");
    ASSERT_TRUE(rasteriser.Get(doc, 100));
    ASSERT_TRUE(rasteriser.Get(doc, 101));
    ASSERT_TRUE(rasteriser.Find(doc, 100));  // used again: now the newest
    ASSERT_TRUE(rasteriser.Get(doc, 102));
    EXPECT_TRUE(rasteriser.Find(doc, 100));
    EXPECT_FALSE(rasteriser.Find(doc, 101));
    EXPECT_TRUE(rasteriser.Find(doc, 102));
    EXPECT_EQ(rasteriser.rasterised(), 3);
    // With no threads a request is made at once, never left waiting.
    rasteriser.Request(doc, 50);
    EXPECT_EQ(rasteriser.Pending(), 0u);
    EXPECT_TRUE(rasteriser.Find(doc, 50));
}

}  // namespace
}  // namespace engine::test
