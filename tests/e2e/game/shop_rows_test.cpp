// The shop's rows as the shipped scene lays them out: every tile and its SALE tag inside the
// bottom panel's inner face (not over its frame, not at the screen's edge), the row centred on
// its page, and the accessories' page dots inside the face under the tiles.
#include <string>
#include <vector>

#include "tests/e2e/game/game_run.h"

namespace game::e2e {
namespace {

// The bottom panel's art is 1040 x 520 with its inner face at x 42..998, y 46..468, drawn at
// 1080 x 400 around the panel's centre: the face is x -496..496, y -160..164 from that centre.
constexpr float kFaceLeft = (42.0f * 1080 / 1040) - 540, kFaceRight = (998.0f * 1080 / 1040) - 540;
constexpr float kFaceTop = 200 - 46.0f * 400 / 520, kFaceBottom = 200 - 468.0f * 400 / 520;
constexpr float kPanelY = -760;  // the bottom panels' centre, in world units
constexpr float kPage = 1080;    // the accessories' pages lie side by side, this far apart

struct Box {
    float left, right, bottom, top;
};

Box BoxOf(const Json& printed, float pageX) {
    const Json& at = printed.at("worldPosition");
    const Json& size = FieldOf(printed, "Image", "size");
    const float x = at[0].get<float>() - pageX, y = at[1].get<float>() - kPanelY;
    const float w = size[0].get<float>(), h = size[1].get<float>();
    return {x - w / 2, x + w / 2, y - h / 2, y + h / 2};
}

TEST_F(GameRun, ShopRowsLieInsideThePanelCentredWithTheDotsUnderThem) {
    const struct {
        const char* opener;
        const char* tiles;
        const char* tags;
        int page;  // on the accessories' pages
    } rows[] = {
        {"Tullo.Clothes", "scrollShirt", "shirtTag", 0},      {"Tullo.Background", "scrollBG", "bgTag", 0},
        {"Tullo.Accessories", "scrollCap", "capTag", 0},      {"Tullo.Accessories", "scrollGlass", "sunglassTag", 1},
        {"Tullo.Accessories", "scrollHand", "handTag", 2},    {"Tullo.Accessories", "scrollEyebrow", "eyebrowTag", 3},
        {"Tullo.Accessories", "scrollNecklace", "necklaceTag", 4},
    };
    std::string script = "frames 2\n";
    for (const auto& r : rows) {
        script += std::string("call ") + r.opener + "\nframes 2\n";
        for (int i = 0; i < 5; ++i) {
            script += "print @Tullo." + std::string(r.tiles) + "[" + std::to_string(i) + "]\n";
            script += "print @Tullo." + std::string(r.tags) + "[" + std::to_string(i) + "]\n";
        }
    }
    for (int k = 0; k < 5; ++k) script += "print /Canvas/BottomPanels/AccessoriesScroll/Dots/[" + std::to_string(k) + "]\n";
    script += "quit\n";
    const GameOutput run = Play(script, 1);
    EXPECT_SCRIPT_HELD(run);
    ASSERT_EQ(run.prints.size(), std::size(rows) * 10 + 5) << run.Text();

    std::size_t p = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tiles);
        const float pageX = kPage * static_cast<float>(r.page);
        float sum = 0;
        for (int i = 0; i < 5; ++i, p += 2) {
            SCOPED_TRACE(i);
            for (const Box b : {BoxOf(run.prints[p], pageX), BoxOf(run.prints[p + 1], pageX)}) {
                EXPECT_GE(b.left, kFaceLeft + 8);
                EXPECT_LE(b.right, kFaceRight - 8);
                EXPECT_GE(b.bottom, kFaceBottom);
                EXPECT_LE(b.top, kFaceTop);
            }
            const Box tile = BoxOf(run.prints[p], pageX);
            sum += (tile.left + tile.right) / 2;
        }
        EXPECT_NEAR(sum / 5, 0, 0.5) << "the row is centred on its page";
    }
    for (int k = 0; k < 5; ++k, ++p) {
        const Json& at = run.prints[p].at("worldPosition");
        const float y = at[1].get<float>() - kPanelY;
        EXPECT_GT(y - 13, kFaceBottom) << "a page dot sits on the panel's border";
        EXPECT_LT(y + 13, BoxOf(run.prints[2 * 5 * 2], 0).bottom) << "a page dot runs into the tiles";
    }
}

}  // namespace
}  // namespace game::e2e
