// Reading frames back and capturing them to PNG files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/core/activity.h"
#include "engine/media/picture_decode.h"
#include "engine/platform/data_folder.h"
#include "engine/widgets/image.h"
#include "tests/engine/render/platform_world.h"
#include "tests/harness/temp_folder.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;

std::optional<Picture> ReadPng(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodePicture(bytes);
}

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        w.world().Provide(std::make_unique<DataFolderPath>(DataFolderPath{folder}));
        w.Load(R"({ "name": "cap", "objects": [
          { "name": "Camera", "components": [ { "type": "Camera", "fields": { "background": [0, 0.5, 0, 1] } } ] },
          { "name": "Square", "position": [-200, 300, 0], "components": [ { "type": "Image", "fields": { "size": [200, 200], "color": [1, 0, 0, 1] } } ] } ] })");
    }
    // Declared first, so the folder outlives the world that writes into it.
    const TempFolder temp;
    const fs::path folder = temp.Path();
    PlatformWorld w{216, 384};
};

TEST_F(Capture, ReadFrameIsTheFrameJustRenderedAtFrameSize) {
    const Picture& f = w.Frame();
    ASSERT_EQ(f.Width(), 216);
    ASSERT_EQ(f.Height(), 384);
    EXPECT_PRED2(Near, PixelAt(f, w.ScreenOf("/Square")), (Pixel{255, 0, 0, 255}));
    EXPECT_PRED2(Near, PixelAt(f, {200, 20}), (Pixel{0, 128, 0, 255}));
    // What an end-of-frame routine reads is this frame, after this frame's changes.
    w.Find("/Square").SetActive(false);
    EXPECT_PRED2(Near, PixelAt(w.Frame(), w.ScreenOf(Vec2{-200, 300})), (Pixel{0, 128, 0, 255}));
}

// Taking the frame hands the picture over; reading or taking it again, in that frame or a later
// one, gives the frame drawn then, never a picture left empty or stale by the hand-over.
TEST_F(Capture, TakeFrameHandsOverTheFrameAndLaterReadsStillWork) {
    w.Frames(1);
    const Picture taken = w.renderer().TakeFrame();
    ASSERT_EQ(taken.Width(), 216);
    ASSERT_EQ(taken.Pixels().size(), 216u * 384u * 4u);
    EXPECT_PRED2(Near, PixelAt(taken, w.ScreenOf("/Square")), (Pixel{255, 0, 0, 255}));
    EXPECT_TRUE(w.renderer().ReadFrame() == taken) << "read again in the same frame";
    EXPECT_TRUE(w.renderer().TakeFrame() == taken);

    w.Find("/Square").SetActive(false);
    w.Frames(1);
    const Picture later = w.renderer().TakeFrame();
    ASSERT_EQ(later.Pixels().size(), 216u * 384u * 4u);
    EXPECT_PRED2(Near, PixelAt(later, w.ScreenOf("/Square")), (Pixel{0, 128, 0, 255}));
    w.Frames(1);
    EXPECT_PRED2(Near, PixelAt(w.renderer().ReadFrame(), w.ScreenOf("/Square")), (Pixel{0, 128, 0, 255}));
    EXPECT_TRUE(w.ErrorTexts().empty());
}

TEST_F(Capture, ScreenshotGoesToTheDataFolderCompleteAfterTheFrame) {
    w.Frames(1);
    w.renderer().CaptureScreenshotToFile("shot.png");
    EXPECT_EQ(w.renderer().PendingCaptures(), 1u);
    EXPECT_FALSE(fs::exists(folder / "shot.png"));  // only once the frame is rendered
    w.Find("/Square").GetComponent<Image>()->color = {0, 0, 1, 1};  // this frame's look is captured
    w.Frames(1);
    w.renderer().WaitForCaptures();
    EXPECT_EQ(w.renderer().PendingCaptures(), 0u);
    const auto png = ReadPng(folder / "shot.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(*png, w.renderer().ReadFrame());
    EXPECT_PRED2(Near, PixelAt(*png, w.ScreenOf("/Square")), (Pixel{0, 0, 255, 255}));
    for (auto& entry : fs::directory_iterator(folder)) EXPECT_EQ(entry.path().filename(), "shot.png");  // no temporary left
}

TEST_F(Capture, FailuresAreLoggedOrReturnedNamingThePath) {
    w.Frames(1);
    w.renderer().CaptureScreenshotToFile((folder / "missing" / "x.png").string());
    w.Frames(1);
    w.renderer().WaitForCaptures();
    bool named = false;
    for (auto& e : w.ErrorTexts()) named = named || e.find("missing") != std::string::npos;
    EXPECT_TRUE(named) << "no error names the missing folder";
    std::string error;
    EXPECT_FALSE(w.renderer().SaveFrameNow(folder / "nope" / "y.png", error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_TRUE(w.renderer().SaveFrameNow(folder / "y.png", error)) << error;
    EXPECT_TRUE(ReadPng(folder / "y.png"));
}

// Whoever asked for a capture is told, on the main thread at the end of a frame, whether the
// file was written, so that nobody waits for a file that will never come.
TEST_F(Capture, TheOneWhoAskedIsToldTheOutcomeAtTheEndOfALaterFrame) {
    w.Frames(1);
    std::vector<std::string> told;
    const auto tell = [&](const std::string& error) { told.push_back(error.empty() ? "written" : error); };
    w.renderer().CaptureScreenshotToFile("good.png", tell);
    w.renderer().CaptureScreenshotToFile((folder / "missing" / "bad.png").string(), tell);
    w.Frames(1);
    w.renderer().WaitForCaptures();
    ASSERT_EQ(told.size(), 2u) << "told while waiting, on the main thread";
    EXPECT_EQ(told[0], "written");
    EXPECT_TRUE(fs::exists(folder / "good.png"));
    EXPECT_NE(told[1].find("missing"), std::string::npos) << told[1];
    w.renderer().CaptureScreenshotToFile("", tell);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_NE(told[2].find("no file name"), std::string::npos);
}

TEST(CaptureActivity, PendingCapturesKeepTheGameBusy) {
    TestWorld w(RegisterPlatformTestTypes);
    Activity& activity = w.world().Provide(std::make_unique<Activity>());
    SetUpPlatformModules(w.world(), PlatformSetup{true, 64, 64, "t"});
    w.Load(R"({ "name": "a", "objects": [] })");
    w.Frames(1);
    const TempFolder temp;
    const fs::path file = temp / "activity.png";
    w.world().Get<Renderer>().CaptureScreenshotToFile(file.string());
    EXPECT_EQ(activity.Busy(), "1 screen captures");
    w.Frames(1);
    w.world().Get<Renderer>().WaitForCaptures();
    EXPECT_EQ(activity.Busy(), "");
    EXPECT_TRUE(fs::exists(file));
}

}  // namespace
}  // namespace engine::test
