// The renderer, headless: what lands in the frame's pixels.
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/sprite_making.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture.h"
#include "engine/widgets/button.h"
#include "engine/widgets/image.h"
#include "tests/engine/render/platform_world.h"

namespace engine::test {
namespace {

// A white square sprite 400 world units wide (4 pixels at 0.01 pixels per unit).
std::shared_ptr<Sprite> WhiteSquare() { return SpriteFromPicture(Picture(4, 4, Pixel{255, 255, 255, 255}), {0.5f, 0.5f}, 0.01f); }

// None of the objects has a sprite here; SetUp gives them one. Positions keep each centre clear of
// the other squares: Hidden would span x -500 to -100 and Child -200 to 200, so a pixel read at
// either centre can only come from that object.
const char* kSprites = R"({ "name": "sprites", "objects": [
  { "name": "Camera", "components": [ { "type": "Camera", "fields": { "background": [0, 0, 0, 1] } } ] },
  { "name": "Red", "position": [-300, 500, 0], "components": [ { "type": "SpriteRenderer", "fields": { "color": [1, 0, 0, 0.5] } } ] },
  { "name": "Green", "position": [300, 500, 0], "components": [ { "type": "SpriteRenderer", "fields": { "color": [0, 1, 0, 1] } } ] },
  { "name": "Hidden", "active": false, "position": [-300, -500, 0], "components": [ { "type": "SpriteRenderer" } ] },
  { "name": "Off", "position": [300, -500, 0], "components": [ { "type": "SpriteRenderer", "fields": { "enabled": false } } ] },
  { "name": "Parent", "active": false, "children": [
      { "name": "Child", "position": [0, -500, 0], "components": [ { "type": "SpriteRenderer" } ] } ] } ] })";

class Sprites : public ::testing::Test {
protected:
    void SetUp() override {
        w.Load(kSprites);
        // WhiteSquare is called once per object rather than shared, so a test can replace the
        // pixels of one object's texture and leave the others white. Inactive objects are found by
        // path too.
        for (const char* path : {"/Red", "/Green", "/Hidden", "/Off", "/Parent/Child"})
            w.Find(path).GetComponent<SpriteRenderer>()->sprite = WhiteSquare();
    }
    // Steps a frame on every call, so each use adds to framesDrawn if something changed. Use Frame
    // once and PixelAt on its result to read several points of the same frame.
    Pixel At(const std::string& path) { return PixelAt(w.Frame(), w.ScreenOf(path)); }
    PlatformWorld w;
};

TEST_F(Sprites, TintAndAlphaBlendOverTheBackground) {
    const Picture& frame = w.Frame();
    ASSERT_EQ(frame.Width(), 270);
    ASSERT_EQ(frame.Height(), 480);
    // Half of full red over an opaque black background: 255 x 0.5 is about 128, and the frame's
    // own alpha stays at 255.
    EXPECT_PRED2(Near, PixelAt(frame, w.ScreenOf("/Red")), (Pixel{128, 0, 0, 255})) << Show(PixelAt(frame, w.ScreenOf("/Red")));
    EXPECT_PRED2(Near, PixelAt(frame, w.ScreenOf("/Green")), (Pixel{0, 255, 0, 255}));
    // The square is 400 units wide: 100 pixels at this scale; just outside it is background.
    EXPECT_PRED2(Near, PixelAt(frame, w.ScreenOf(Vec2{300 + 210, 500})), (Pixel{0, 0, 0, 255}));
    // Green's right edge is at x = 500. The two probes at 510 and 490 are each 10 units, or 2.5
    // pixels, from it, enough that cutting the screen point to a whole pixel cannot move either
    // across the edge.
    EXPECT_PRED2(Near, PixelAt(frame, w.ScreenOf(Vec2{300 + 190, 500})), (Pixel{0, 255, 0, 255}));
}

TEST_F(Sprites, HiddenObjectsDisabledRenderersAndChildrenOfHiddenParentsAreNotDrawn) {
    const Picture& frame = w.Frame();
    for (const char* path : {"/Hidden", "/Off", "/Parent/Child"})
        EXPECT_PRED2(Near, PixelAt(frame, w.ScreenOf(path)), (Pixel{0, 0, 0, 255})) << path;
    // Parent stays inactive, which is why Child is left out of the second check.
    w.Find("/Hidden").SetActive(true);
    w.Find("/Off").GetComponent<SpriteRenderer>()->enabled = true;
    const Picture& after = w.Frame();
    // With no colour in the scene the tint leaves the picture as it is, so the squares show pure
    // white.
    for (const char* path : {"/Hidden", "/Off"}) EXPECT_PRED2(Near, PixelAt(after, w.ScreenOf(path)), (Pixel{255, 255, 255, 255})) << path;
}

TEST_F(Sprites, UnchangedFramesAreNotRedrawnButStillRead) {
    // The first frame draws the freshly loaded scene. It has to come before the count is taken, or
    // that drawing would be counted among the idle frames below.
    w.Frames(1);
    const auto drawn = w.renderer().framesDrawn();
    w.Frames(3);
    EXPECT_EQ(w.renderer().framesDrawn(), drawn);
    // ReadFrame is called without a step here: the pixels of the last drawn frame must still be
    // there after frames that drew nothing.
    EXPECT_PRED2(Near, PixelAt(w.renderer().ReadFrame(), w.ScreenOf("/Green")), (Pixel{0, 255, 0, 255}));
    // Any change is drawn: a tint, a move, new pixels in a texture.
    w.Find("/Green").GetComponent<SpriteRenderer>()->color = {0, 0, 1, 1};
    EXPECT_PRED2(Near, At("/Green"), (Pixel{0, 0, 255, 255}));
    w.Find("/Green").localPosition.x += 40;
    // The move is 10 pixels, and the new centre also lay inside the old square, so the blue pixel
    // would be there either way. The frame count at the end is what tells that the move was drawn.
    EXPECT_PRED2(Near, At("/Green"), (Pixel{0, 0, 255, 255}));
    // The new picture has the same 4 x 4 size, so the sprite still covers the whole texture.
    w.Find("/Green").GetComponent<SpriteRenderer>()->sprite->texture->Replace(Picture(4, 4, Pixel{255, 0, 0, 255}));
    EXPECT_PRED2(Near, At("/Green"), (Pixel{0, 0, 0, 255}));  // red picture, blue tint
    // One drawing each for the tint, the move and the new pixels, as each At call above steps
    // exactly one frame.
    EXPECT_EQ(w.renderer().framesDrawn(), drawn + 3);
}

TEST(DrawOrder, ByOrderAcrossTheSceneThenTreeOrder) {
    PlatformWorld w;
    w.Load(R"({ "name": "order", "objects": [
      { "name": "A", "components": [ { "type": "SpriteRenderer", "fields": { "color": [1, 0, 0, 1] } } ] },
      { "name": "B", "components": [ { "type": "SpriteRenderer", "fields": { "color": [0, 0, 1, 1] } } ],
        "children": [ { "name": "C", "position": [100, 0, 0], "components": [ { "type": "SpriteRenderer", "fields": { "color": [0, 1, 0, 1] } } ] } ] } ] })");
    for (const char* p : {"/A", "/B", "/B/C"}) w.Find(p).GetComponent<SpriteRenderer>()->sprite = WhiteSquare();
    // A and B both span x -200 to 200, and C, 100 units to the right of its parent, spans -100 to
    // 300. So x = 50 lies in all three squares and x = -150 in A and B only.
    const Vec2 overlapAll = w.ScreenOf(Vec2{50, 0}), onlyAB = w.ScreenOf(Vec2{-150, 0});
    EXPECT_PRED2(Near, PixelAt(w.Frame(), overlapAll), (Pixel{0, 255, 0, 255}));  // child over parent
    EXPECT_PRED2(Near, PixelAt(w.Frame(), onlyAB), (Pixel{0, 0, 255, 255}));      // later sibling on top
    // A higher order draws A after B and its child.
    w.Find("/A").GetComponent<SpriteRenderer>()->order = 1;
    EXPECT_PRED2(Near, PixelAt(w.Frame(), overlapAll), (Pixel{255, 0, 0, 255}));
    EXPECT_PRED2(Near, PixelAt(w.Frame(), onlyAB), (Pixel{255, 0, 0, 255}));
    // The order counts across the scene: the child goes over A though its parent does not.
    w.Find("/B/C").GetComponent<SpriteRenderer>()->order = 2;
    EXPECT_PRED2(Near, PixelAt(w.Frame(), overlapAll), (Pixel{0, 255, 0, 255}));
    // C's order of 2 does not lift its parent: where C does not reach, A with order 1 still covers
    // B.
    EXPECT_PRED2(Near, PixelAt(w.Frame(), onlyAB), (Pixel{255, 0, 0, 255}));
}

TEST(Letterbox, DesignAreaIsFittedAndCentredAndNothingDrawsInTheBars) {
    // A square frame: the portrait design area is 150 x 266.7 pixels... scaled to the height.
    PlatformWorld w(300, 300);
    // At 300 / 1920 pixels a unit the sprite would be about 781 pixels wide, far past both sides
    // of the frame, but only about 16 high. Row 150 therefore tests the cut, and row 280 shows the
    // background alone.
    w.Load(R"({ "name": "box", "objects": [
      { "name": "Camera", "components": [ { "type": "Camera", "fields": { "background": [0, 0, 1, 1] } } ] },
      { "name": "Big", "components": [ { "type": "SpriteRenderer", "fields": { "size": [5000, 100] } } ] } ] })");
    w.Find("/Big").GetComponent<SpriteRenderer>()->sprite = WhiteSquare();
    const Picture& f = w.Frame();
    const float vw = 1080.0f * 300 / 1920;  // 168.75 pixels wide, from x = 65.6
    // The bars stay black although the camera's background is blue: the background colour fills
    // the design area only.
    EXPECT_PRED2(Near, PixelAt(f, {10, 280}), (Pixel{0, 0, 0, 255}));
    EXPECT_PRED2(Near, PixelAt(f, {150, 280}), (Pixel{0, 0, 255, 255}));
    EXPECT_PRED2(Near, PixelAt(f, {150 - vw / 2 + 2, 280}), (Pixel{0, 0, 255, 255}));
    EXPECT_PRED2(Near, PixelAt(f, {150 - vw / 2 - 2, 280}), (Pixel{0, 0, 0, 255}));
    // The wide sprite is cut at the design area's edges.
    EXPECT_PRED2(Near, PixelAt(f, {150, 150}), (Pixel{255, 255, 255, 255}));
    EXPECT_PRED2(Near, PixelAt(f, {10, 150}), (Pixel{0, 0, 0, 255}));
    EXPECT_PRED2(Near, PixelAt(f, {290, 150}), (Pixel{0, 0, 0, 255}));
}

TEST(Images, RectanglesAspectAndGreyedButtons) {
    PlatformWorld w;
    w.Load(R"({ "name": "images", "objects": [
      { "name": "Plain", "position": [-300, 600, 0], "components": [ { "type": "Image", "fields": { "size": [200, 200], "color": [1, 1, 0, 1] } } ] },
      { "name": "Fit", "position": [300, 600, 0], "components": [ { "type": "Image", "fields": { "size": [400, 400], "preserveAspect": true } } ] },
      { "name": "Button", "position": [0, -400, 0], "components": [
          { "type": "Image", "fields": { "size": [300, 120], "color": [1, 1, 1, 1] } },
          { "type": "Button", "fields": { "interactable": false } } ] } ] })");
    // A picture twice as wide as high fits the square as 400 x 200.
    w.Find("/Fit").GetComponent<Image>()->sprite = SpriteFromPicture(Picture(8, 4, Pixel{255, 0, 255, 255}));
    const Picture& f = w.Frame();
    EXPECT_PRED2(Near, PixelAt(f, w.ScreenOf("/Plain")), (Pixel{255, 255, 0, 255}));
    // The fitted picture spans y 500 to 700, so 680 is inside it. The next probe, at 720, is
    // outside the picture but still inside the 400 x 400 box, which must stay empty there.
    EXPECT_PRED2(Near, PixelAt(f, w.ScreenOf(Vec2{300, 600 + 80})), (Pixel{255, 0, 255, 255}));
    EXPECT_PRED2(Near, PixelAt(f, w.ScreenOf(Vec2{300, 600 + 120})), (Pixel{0, 0, 0, 255}));
    // A button that is not interactable halves the colour of the Image on its own object: 255
    // becomes about 128. Setting the flag back must show full colour in the very next frame.
    EXPECT_PRED2(Near, PixelAt(f, w.ScreenOf("/Button")), (Pixel{128, 128, 128, 255})) << Show(PixelAt(f, w.ScreenOf("/Button")));
    w.Find("/Button").GetComponent<Button>()->interactable = true;
    EXPECT_PRED2(Near, PixelAt(w.Frame(), w.ScreenOf("/Button")), (Pixel{255, 255, 255, 255}));
}

TEST(SvgSprites, LoadedAtTheirOwnSizeAndDrawnCrispAtTheDrawnSize) {
    PlatformWorld w(540, 960);
    w.Load(R"({ "name": "svg", "objects": [
      { "name": "Box", "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg" } } ] },
      { "name": "Twice", "position": [0, 600, 0], "scale": [2, 2, 1],
        "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg" } } ] } ] })");
    const auto sprite = w.Find("/Box").GetComponent<SpriteRenderer>()->sprite;
    ASSERT_TRUE(sprite);
    EXPECT_TRUE(sprite->texture->IsVector());
    // World size comes from the document, not from the pixels drawn: at this frame's half scale
    // Box is 80 pixels wide and Twice 160.
    EXPECT_EQ(sprite->WorldSize(), (Vec2{160, 160}));  // the document's viewBox
    const Picture& f = w.Frame();
    // The box's fill, and its dark edge a few units inside its corner, at both sizes.
    EXPECT_PRED2(Near, PixelAt(f, w.ScreenOf("/Box")), (Pixel{0xf2, 0x9e, 0x38, 255})) << Show(PixelAt(f, w.ScreenOf("/Box")));
    EXPECT_PRED2(Near, PixelAt(f, w.ScreenOf("/Twice")), (Pixel{0xf2, 0x9e, 0x38, 255}));
    // Twice spans x -160 to 160, so this point is 8 world units inside its left edge, which is 4
    // units of the document at scale 2.
    EXPECT_PRED2(Near, PixelAt(f, w.ScreenOf(Vec2{-160 + 8, 600})), (Pixel{0x7a, 0x3e, 0x0c, 255}))
        << Show(PixelAt(f, w.ScreenOf(Vec2{-160 + 8, 600})));
}

TEST(SvgSprites, OneTextureAtSeveralSizesAndTintsInOneFrame) {
    PlatformWorld w(540, 960);
    w.Load(R"({ "name": "svg", "objects": [
      { "name": "Plain", "position": [-300, 0, 0], "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg" } } ] },
      { "name": "Red", "position": [0, 0, 0], "scale": [0.5, 0.5, 1],
        "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg", "color": [1, 0, 0, 1] } } ] },
      { "name": "Faint", "position": [300, 0, 0], "scale": [2, 2, 1],
        "components": [ { "type": "SpriteRenderer", "fields": { "sprite": "demo/box.svg", "color": [1, 1, 1, 0.5] } } ] } ] })");
    for (int frame = 0; frame < 2; ++frame) {  // made on the first frame, reused on the second
        // Without this the second pass would draw nothing, since the scene has not changed, and
        // the reuse of the copies would go untested.
        w.renderer().Invalidate();
        const Picture& f = w.Frame();
        EXPECT_PRED2(Near, PixelAt(f, w.ScreenOf("/Plain")), (Pixel{0xf2, 0x9e, 0x38, 255}));
        EXPECT_PRED2(Near, PixelAt(f, w.ScreenOf("/Red")), (Pixel{0xf2, 0, 0, 255}));
        // Half of the fill over black, channel by channel: 0xf2 (242) gives 121, 0x9e (158) gives
        // 79 and 0x38 (56) gives 28.
        EXPECT_PRED2(Near, PixelAt(f, w.ScreenOf("/Faint")), (Pixel{0x79, 0x4f, 0x1c, 255})) << Show(PixelAt(f, w.ScreenOf("/Faint")));
    }
    // A tint that changes is drawn in its new colour.
    w.Find("/Red").GetComponent<SpriteRenderer>()->color = {0, 1, 0, 1};
    // Tints multiply the fill, so pure green keeps only its green channel, 0x9e, just as the red
    // tint above kept only 0xf2.
    EXPECT_PRED2(Near, PixelAt(w.Frame(), w.ScreenOf("/Red")), (Pixel{0, 0x9e, 0, 255}));
}

TEST(SpriteFactory, PicturesMadeInCodeTakeTheirOwnSize) {
    PlatformWorld w;
    SpriteFactory& factory = w.world().Get<SpriteFactory>();
    const auto placeholder = factory.Placeholder();
    EXPECT_EQ(placeholder->texture->Width(), 4);
    EXPECT_EQ(placeholder->WorldSize(), (Vec2{4, 4}));
    // A download cut with a pivot and 100 pixels a unit.
    const auto tile = factory.FromPicture(Picture(300, 200, Pixel{1, 2, 3, 255}), {0.5f, 0.5f}, 100);
    EXPECT_EQ(tile->WorldSize(), (Vec2{3, 2}));
    // The cut's size follows from its own rectangle and scale, not the tile's: 100 pixels at 50 a
    // unit is 2 units each way. The pivot has no part in it.
    const auto cut = CutSprite(tile->texture, 100, 50, 100, 100, {0, 0}, 50);
    EXPECT_EQ(cut->WorldSize(), (Vec2{2, 2}));
    EXPECT_THROW(CutSprite(nullptr, 0, 0, 1, 1), std::invalid_argument);
}

TEST(SpriteFiles, BadFilesAreRefusedNamingTheFileAndTheFault) {
    const std::pair<const char*, const char*> cases[] = {
        {"demo/no-such-picture.svg", "cannot open"},
        {"scenes/demo.json", "not an SVG, PNG or JPEG"},
    };
    // A new world for each case, so that a load which failed halfway leaves nothing behind for the
    // next one.
    for (auto [asset, fault] : cases) {
        PlatformWorld w;
        const std::string scene = std::string(R"({ "name": "bad", "objects": [
          { "name": "X", "components": [ { "type": "SpriteRenderer", "fields": { "sprite": ")") + asset + R"(" } } ] } ] })";
        // The exception is caught by hand because its text is checked: it must name the asset, the
        // path of the object that uses it and the cause. A load that succeeds is recorded as a
        // failure and the loop goes on.
        try {
            w.Load(scene);
            ADD_FAILURE() << asset << ": loaded";
        } catch (const std::exception& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(asset), std::string::npos) << what;
            EXPECT_NE(what.find("/X"), std::string::npos) << what;
            EXPECT_NE(what.find(fault), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace engine::test
