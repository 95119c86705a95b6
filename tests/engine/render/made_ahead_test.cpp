// What a screen will show next (a hidden panel, a page out of view) is made ahead on worker
// threads: labels' text, tinted copies and art at its own size. The frame that shows it only
// uploads and draws; nothing is made on the main thread or rasterised again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/render/text_rasteriser.h"
#include "engine/render/text_renderer.h"
#include "tests/engine/render/platform_world.h"

namespace engine::test {
namespace {

// A box on screen, and a group holding the same box at twice the size, the box tinted, and a
// label: hidden, or out of the frame to the right (a page not scrolled to yet).
std::string Scene(bool hidden) {
    return std::string(R"({ "name": "ahead", "objects": [
  { "name": "Camera", "components": [ { "type": "Camera", "fields": { "background": [1, 1, 1, 1] } } ] },
  { "name": "Box", "position": [0, 600, 0], "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg" } } ] },
  { "name": "Group", )") +
           (hidden ? R"("active": false, "position": [0, 0, 0], )" : R"("position": [3000, 0, 0], )") + R"("children": [
    { "name": "Big", "position": [0, 200, 0], "scale": [2, 2, 1],
      "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg" } } ] },
    { "name": "Dim", "position": [0, -300, 0], "scale": [1.5, 1.5, 1],
      "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg", "color": [0.5, 0.5, 1, 0.8] } } ] },
    { "name": "Price", "position": [0, -600, 0],
      "components": [ { "type": "Label", "fields": { "text": "1,250 coins", "fontSize": 80, "size": [900, 120] } } ] } ] } ] })";
}

// Steps frames (real time: the workers need it) until nothing is being made ahead, twice over
// with frames between, as the renderer looks for what to make now and then.
void MakeAhead(PlatformWorld& w) {
    Renderer& r = w.renderer();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int settled = 0; settled < 3 && std::chrono::steady_clock::now() < until;) {
        w.Frames(1);
        settled = r.MakingArtAhead() || r.PendingRasterisations() > 0 ? 0 : settled + 1;
        if (settled > 0) w.Frames(40);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(r.MakingArtAhead()) << "art was still being made ahead after 20 s";
}

struct Made {
    std::int64_t svgs, texts, textsMain, tintsMain;
    friend bool operator==(const Made&, const Made&) = default;
};
Made Count(const Renderer& r) { return {r.svgRasterisations(), r.textsDrawn(), r.textsDrawnOnMainThread(), r.tintsMadeOnMainThread()}; }
void PrintTo(const Made& m, std::ostream* os) {
    *os << "{svgs " << m.svgs << ", texts " << m.texts << ", texts on the main thread " << m.textsMain << ", tints on the main thread "
        << m.tintsMain << "}";
}

TEST(MadeAhead, AGroupShownOrScrolledInOnlyUploadsWhatWasMadeForIt) {
    struct Case {
        const char* what;
        bool hidden;
    };
    for (const Case c : {Case{"a hidden panel opened", true}, Case{"a page out of view scrolled in", false}}) {
        SCOPED_TRACE(c.what);
        PlatformWorld w(540, 960);
        w.Load(Scene(c.hidden));
        MakeAhead(w);
        Renderer& r = w.renderer();
        const Made before = Count(r);
        EXPECT_EQ(before.svgs, 3) << "the box at its three sizes (on screen, twice, one and a half times)";
        EXPECT_EQ(before.texts, 1) << "the label, made once";
        // A label out of the frame is in the frame's list all the same (its text is cut to the
        // frame when drawn), so a headless first frame may have drawn it itself; a hidden one
        // is made by the workers only.
        if (c.hidden) {
            EXPECT_EQ(before.textsMain, 0);
        }
        EXPECT_EQ(before.tintsMain, 0);

        SceneObject& group = w.Find("/Group");
        if (c.hidden)
            group.SetActive(true);
        else
            group.localPosition = {0, 0, 0};
        const Picture& shown = w.Frame();
        EXPECT_EQ(Count(r), before) << "the frame that shows the group made nothing";
        EXPECT_EQ(r.PendingRasterisations(), 0u) << "every item was drawn from a copy of its own size";
        // It is really drawn: the tinted box in its tint, the label's ink.
        const Pixel plain = PixelAt(shown, w.ScreenOf("/Group/Big")), dim = PixelAt(shown, w.ScreenOf("/Group/Dim"));
        auto tinted = [](int c, float k) { return static_cast<std::uint8_t>(std::lround(c * k * 0.8f + 255 * 0.2f)); };
        EXPECT_PRED3(NearWithin, dim, (Pixel{tinted(plain.r, 0.5f), tinted(plain.g, 0.5f), tinted(plain.b, 1), 255}), 8)
            << Show(dim) << " from " << Show(plain);
        const Vec2 price = w.ScreenOf("/Group/Price");
        int ink = 0;
        for (int dx = -200; dx <= 200; ++dx)
            for (int dy = -20; dy <= 20; ++dy) ink += PixelAt(shown, {price.x + static_cast<float>(dx), price.y + static_cast<float>(dy)}).r < 128;
        EXPECT_GT(ink, 200) << "the label's text is drawn";

        // Shown for a while and hidden again: nothing is made again.
        w.Frames(30);
        if (c.hidden) group.SetActive(false);
        w.Frames(30);
        EXPECT_EQ(Count(r), before);
    }
}

// In a window, a label whose new text a worker is still drawing keeps showing its old text:
// the coin count changing never leaves a frame without it.
TEST(MadeAhead, InAWindowALabelWhoseTextChangesIsNeverLeftOut) {
    struct SoftwareWindow : TestWorld {
        SoftwareWindow() : TestWorld(RegisterPlatformTestTypes) {
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");  // offscreen GL would go through Mesa's EGL
            PlatformSetup setup;
            setup.headless = false;
            setup.width = 270;
            setup.height = 480;
            SetUpPlatformModules(world(), setup);
            SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        }
    } w;
    w.Load(R"({ "name": "coins", "objects": [
      { "name": "Camera", "components": [ { "type": "Camera", "fields": { "background": [1, 1, 1, 1] } } ] },
      { "name": "Coins", "components": [ { "type": "Label", "fields": { "text": "300", "fontSize": 160, "size": [1000, 240] } } ] } ] })");
    Renderer& r = w.world().Get<Renderer>();
    auto ink = [&] {
        const Picture& frame = r.ReadFrame();
        int dark = 0;
        for (int y = 0; y < frame.Height(); ++y)
            for (int x = 0; x < frame.Width(); ++x) dark += frame.At(x, y).r < 128;
        return dark;
    };
    auto settle = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            w.Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (r.PendingRasterisations() > 0 && std::chrono::steady_clock::now() < until);
    };
    settle();
    ASSERT_GT(ink(), 50);
    Label& coins = *w.Find("/Coins").GetComponent<Label>();
    for (int round = 0; round < 20; ++round) {
        coins.text = std::to_string(290 - round * 7) + (round % 2 ? " coins" : "");
        w.Frames(1);
        EXPECT_GT(ink(), 50) << "a frame without the coin count after it became \"" << coins.text << "\"";
        settle();
    }
    const int shortInk = ink();
    coins.text = "157 coins and more";
    settle();
    EXPECT_GT(ink(), shortInk * 3 / 2) << "the last text is drawn once it is made";
}

TEST(TextRasteriser, EachTextDrawnOnceWhoeverAsksAndTheCallerDrawsWhatNoWorkerStarted) {
    FontLibrary fonts;
    TextStyle a, b, empty;
    a.text = "Shop";
    b.text = "Shop";
    b.pixelSize = 40;  // another size: another picture
    empty.text = "";
    {
        TextRasteriser workers(2, 16u << 20);
        for (int round = 0; round < 3; ++round)
            for (const TextStyle* s : {&a, &b}) workers.Request(*s);
        const TextRaster pa = workers.Get(fonts, a), pb = workers.Get(fonts, b);
        ASSERT_TRUE(pa.surface && pb.surface);
        EXPECT_GT(pb.surface->h, pa.surface->h);
        EXPECT_EQ(pa.surface->format->format, SDL_PIXELFORMAT_ARGB8888);
        EXPECT_LE(workers.drawn(), 2);
        EXPECT_FALSE(workers.Known(a)) << "taken pictures are the caller's now";
        EXPECT_EQ(workers.WaitingBytes(), 0u);
    }
    TextRasteriser none(0, 16u << 20);
    none.Request(a);
    EXPECT_FALSE(none.Known(a)) << "with no workers nothing waits";
    EXPECT_TRUE(none.Get(fonts, a).surface);
    EXPECT_FALSE(none.Get(fonts, empty).surface) << "an empty text shows nothing";
    EXPECT_EQ(none.drawnByCaller(), 2);
}

}  // namespace
}  // namespace engine::test
