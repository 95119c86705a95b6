// Draw traces: a frame's SDL calls with its textures, written, read back and replayed by plain
// SDL into exactly the frame the renderer drew.
#include "bench/render/draw_trace/draw_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bench/render/draw_trace/draw_trace_player.h"
#include "bench/render/draw_trace/draw_trace_recorder.h"
#include "tests/engine/render/platform_world.h"
#include "tests/harness/temp_folder.h"

namespace engine::test {
namespace {

using bench::DrawTrace;
using bench::DrawTracePlayer;

namespace fs = std::filesystem;

// A plain and a half-transparent rectangle, a rotated one and a label: fills, blended and
// rotated copies, and a text texture.
const char* kScene = R"({ "name": "trace", "objects": [
  { "name": "Camera", "components": [ { "type": "Camera", "fields": { "background": [0.2, 0.3, 0.9, 1] } } ] },
  { "name": "Red", "position": [-200, 300, 0], "components": [ { "type": "Image", "fields": { "size": [300, 200], "color": [1, 0, 0, 1] } } ] },
  { "name": "Veil", "position": [0, 0, 0], "components": [ { "type": "Image", "fields": { "size": [900, 500], "color": [1, 1, 0, 0.5] } } ] },
  { "name": "Tilted", "position": [200, -400, 0], "rotation": 30,
    "components": [ { "type": "Image", "fields": { "size": [260, 120], "color": [0, 0.6, 0.2, 1] } } ] },
  { "name": "Text", "position": [0, 600, 0], "components": [ { "type": "Label", "fields": { "text": "Trace me", "fontSize": 90, "size": [800, 200] } } ] } ] })";

class DrawTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.Load(kScene);
        w.Frames(1);
    }
    // Declared first, so the folder outlives the world that writes into it.
    const TempFolder temp;
    const fs::path file = temp / "trace";
    PlatformWorld w{270, 480};
};

TEST_F(DrawTraceTest, AReplayedTraceDrawsExactlyTheRenderersFrame) {
    const DrawTrace trace = bench::TraceFrame(w.renderer());
    const Picture frame = w.renderer().ReadFrame();
    ASSERT_EQ(trace.frameWidth, 270);
    ASSERT_EQ(trace.frameHeight, 480);
    std::size_t copies = 0;
    for (const DrawTrace::Op& op : trace.ops) copies += op.kind == DrawTrace::Kind::Copy;
    EXPECT_GE(copies, 2u) << "the rotated rectangle and the label are copies";
    EXPECT_FALSE(trace.textures.empty());

    trace.Save(file);
    const DrawTrace loaded = DrawTrace::Load(file);
    ASSERT_EQ(loaded.ops.size(), trace.ops.size());
    ASSERT_EQ(loaded.textures.size(), trace.textures.size());
    for (std::size_t i = 0; i < trace.textures.size(); ++i) EXPECT_EQ(loaded.textures[i].pixels, trace.textures[i].pixels);

    DrawTracePlayer player(loaded);
    player.Draw();
    EXPECT_TRUE(player.ReadFrame() == frame);
}

// Frames drawn again only where they changed, replayed frame by frame over the first one drawn
// in full: the replay ends on the renderer's last frame.
TEST_F(DrawTraceTest, FramesDrawnInPartsReplayIntoTheRenderersFrames) {
    SceneObject& tilted = w.Find("/Tilted");
    const DrawTrace trace = bench::TraceFrames(w.renderer(), 6, [&] {
        tilted.localPosition.x -= 30;
        tilted.localRotation += 7;
        w.Frames(1);
    });
    EXPECT_GT(w.renderer().framesDrawnInPart(), 0) << "nothing was drawn in part";
    std::size_t shownParts = 0;
    for (const DrawTrace::Op& op : trace.ops) shownParts += op.kind == DrawTrace::Kind::Shown && op.hasClip;
    EXPECT_GE(shownParts, 6u);
    DrawTracePlayer player(trace);
    ASSERT_EQ(player.frameCount(), 7u);
    for (std::size_t i = 0; i < player.frameCount(); ++i) player.PlayNextFrame();
    EXPECT_TRUE(player.ReadFrame() == w.renderer().ReadFrame());
}

TEST_F(DrawTraceTest, ABrokenFileIsRefusedNamingIt) {
    bench::TraceFrame(w.renderer()).Save(file);
    const auto size = fs::file_size(file);
    fs::resize_file(file, size / 2);
    try {
        DrawTrace::Load(file);
        FAIL() << "a truncated trace was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    { std::ofstream(file, std::ios::trunc) << "not a trace at all"; }
    EXPECT_THROW(DrawTrace::Load(file), std::runtime_error);
    EXPECT_THROW(DrawTrace::Load(file.string() + "-missing"), std::runtime_error);
}

}  // namespace
}  // namespace engine::test
