// The screenshot component: sharing a capture once its file exists, capturing the frame for
// the wall without the overlays, and clearing the saved captures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/recording_forms.h"
#include "engine/render/screen.h"
#include "engine/widgets/image.h"
#include "engine/widgets/label.h"
#include "src/backend/api_manager.h"
#include "src/share/screen_capture.h"
#include "src/share/share_types.h"
#include "src/share/screenshots.h"
#include "tests/harness/test_world.h"
#include "tests/harness/temp_folder.h"

namespace game {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

using engine::test::TempFolder;

// Writes each requested capture `writeDelayFrames` frame ends after the request (0: at the end
// of the frame that asked), as "capture N" with N counting from 1, like the renderer's capture
// that lands after the frame is rendered. A negative delay never writes. With `failWith` set,
// the capture fails then instead, with that error.
class RecordingScreenCapture : public ScreenCapture {
public:
    engine::Picture frame;
    int writeDelayFrames = 0;
    std::string failWith;
    std::vector<std::string> captureRequests;
    std::function<void()> onRead;  // sees the scene as it is when the frame is read
    int reads = 0;
    bool frameRendered = false;  // this frame's render phase is over

    std::shared_ptr<const CaptureOutcome> CaptureToFile(const fs::path& path) override {
        captureRequests.push_back(path.string());
        auto outcome = std::make_shared<CaptureOutcome>();
        pending_.push_back({path, writeDelayFrames, static_cast<int>(captureRequests.size()), failWith, outcome});
        return outcome;
    }
    engine::Picture ReadFrame() override {
        ++reads;
        if (onRead) onRead();
        return frame;
    }
    // At the end of each frame.
    void EndOfFrame() {
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->framesLeft < 0) {
                ++it;
            } else if (it->framesLeft-- == 0) {
                if (it->error.empty()) WriteFile(it->path, "capture " + std::to_string(it->number));
                it->outcome->finished = true;
                it->outcome->error = it->error;
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Pending {
        fs::path path;
        int framesLeft;
        int number;
        std::string error;
        std::shared_ptr<CaptureOutcome> outcome;
    };
    std::vector<Pending> pending_;
};

// Keeps each share request with the content of its file at the moment of the call.
class ContentRecordingShareSheet : public engine::RecordingShareSheet {
public:
    using engine::ShareSheet::Share;
    void Share(const engine::ShareRequest& request) override {
        RecordingShareSheet::Share(request);
        contents.push_back(ReadAll(request.filePath));
    }
    std::vector<std::string> contents;
};

void RegisterTypes(engine::TypeRegistry& types) {
    RegisterShareAndUiTypes(types);
    types.Register<APIManager>();
    types.Register<engine::Label>();
    types.Register<engine::Image>();
}

// The screenshot component with the panel that tells the player a share failed.
const char* const kShotWithFailurePanel = R"({"name":"shot","objects":[
    {"name":"Shot","components":[{"type":"Test","fields":{"shareFailedPanel":"/Failed","shareFailedText":"/Failed/Text"}}]},
    {"name":"Failed","active":false,"children":[{"name":"Text","components":[{"type":"Label"}]}]}]})";

class ShareTest : public ::testing::Test {
protected:
    ShareTest() : w(RegisterTypes) {
        w.world().Provide(std::make_unique<engine::DataFolderPath>(engine::DataFolderPath{folder.Path()}));
        // Offered under the interfaces the component asks for.
        auto recorder = std::make_unique<RecordingScreenCapture>();
        capture = recorder.get();
        w.world().Provide(std::unique_ptr<ScreenCapture>(std::move(recorder)));
        auto sheet = std::make_unique<ContentRecordingShareSheet>();
        shares = sheet.get();
        w.world().Provide(std::unique_ptr<engine::ShareSheet>(std::move(sheet)));
        screen = &w.world().Provide(std::make_unique<engine::Screen>());
        w.world().AddHook(engine::Phase::Input, [this] { capture->frameRendered = false; });
        w.world().AddHook(engine::Phase::Render, [this] { capture->frameRendered = true; });
        w.world().AddHook(engine::Phase::EndOfFrame, [this] { capture->EndOfFrame(); });
    }

    game::Test& LoadShot(const std::string& fields = "{}") {
        w.Load(R"({"name":"shot","objects":[{"name":"Shot","components":[{"type":"Test","fields":)" + fields + "}]}]}");
        return *w.Find("/Shot").GetComponent<game::Test>();
    }
    std::string Path(const std::string& name) const { return folder.Path().string() + "/" + name; }

    TempFolder folder;
    engine::test::TestWorld w;
    RecordingScreenCapture* capture = nullptr;
    ContentRecordingShareSheet* shares = nullptr;
    engine::Screen* screen = nullptr;
};

TEST_F(ShareTest, SharesTheCaptureOnceItExistsWithTheSheetArgumentsAndNeverAnOlderOne) {
    game::Test& shot = LoadShot();
    shot.ShareScreenshotWithText("Look at my Tullo");
    w.Frames(10);
    ASSERT_EQ(capture->captureRequests, std::vector<std::string>{Path("screenshot.png")});
    const engine::ShareRequest expected{"Look at my Tullo", Path("screenshot.png"), "", "", "image/png", true, ""};
    ASSERT_EQ(shares->calls, std::vector<engine::ShareRequest>{expected});
    EXPECT_EQ(shares->contents[0], "capture 1");

    // The second capture lands only after a while: until then the first file must not be
    // there to be picked up, and nothing is shared.
    w.Frames(30);
    capture->writeDelayFrames = 20;
    shot.ShareScreenshotWithText("again");
    EXPECT_FALSE(fs::exists(Path("screenshot.png")));
    w.Frames(20);
    EXPECT_EQ(shares->calls.size(), 1u);
    w.Frames(10);
    ASSERT_EQ(shares->calls.size(), 2u);
    EXPECT_EQ(shares->calls[1].text, "again");
    EXPECT_EQ(shares->contents[1], "capture 2");
    EXPECT_TRUE(w.ErrorTexts().empty());
}

TEST_F(ShareTest, TwoRequestsBeforeTheFileExistsShareTwiceAndNoneWhileItIsMissing) {
    game::Test& shot = LoadShot(R"({"ScreenshotName":"mine.png"})");
    capture->writeDelayFrames = 30;
    shot.ShareScreenshotWithText("first");
    w.Frames(1);
    shot.ShareScreenshotWithText("second");
    w.Frames(25);
    EXPECT_TRUE(shares->calls.empty());
    w.Frames(15);
    ASSERT_EQ(shares->calls.size(), 2u);
    EXPECT_EQ(shares->calls[0].text, "first");
    EXPECT_EQ(shares->calls[1].text, "second");
    for (const auto& call : shares->calls) EXPECT_EQ(call.filePath, Path("mine.png"));

    // A capture that never lands is waited for without end, and nothing is shared.
    capture->writeDelayFrames = -1;
    shot.ShareScreenshotWithText("never");
    w.RunUntil(w.world().time().time() + 3);
    EXPECT_EQ(shares->calls.size(), 2u);
    EXPECT_EQ(w.world().routines().Count(), 1u);
}

// A capture that cannot be written ends its share: the player is told why, and the routine
// stops polling instead of waiting for ever; a later share that works is shared as usual.
TEST_F(ShareTest, ACaptureThatCannotBeWrittenEndsTheShareWithAMessageThePlayerSees) {
    w.Load(kShotWithFailurePanel);
    game::Test& shot = *w.Find("/Shot").GetComponent<game::Test>();
    capture->writeDelayFrames = 2;
    capture->failWith = "screen capture: could not create x.tmp: Permission denied; make the folder writable";
    shot.ShareScreenshotWithText("Look");
    w.Frames(10);
    EXPECT_TRUE(shares->calls.empty());
    EXPECT_EQ(w.world().routines().Count(), 0u) << "the share routine stopped polling";
    EXPECT_TRUE(w.Find("/Failed").activeSelf());
    const std::string told = w.Find("/Failed/Text").GetComponent<engine::Label>()->text;
    EXPECT_NE(told.find("could not be saved in " + folder.Path().string()), std::string::npos) << told;
    EXPECT_NE(told.find("not shared"), std::string::npos) << told;
    EXPECT_NE(told.find("writable"), std::string::npos) << told;
    ASSERT_FALSE(w.ErrorTexts().empty());
    EXPECT_NE(w.ErrorTexts().back().find("Permission denied"), std::string::npos);

    w.Find("/Failed").SetActive(false);
    capture->failWith.clear();
    shot.ShareScreenshotWithText("Again");
    w.Frames(10);
    ASSERT_EQ(shares->calls.size(), 1u);
    EXPECT_EQ(shares->calls[0].text, "Again");
    EXPECT_FALSE(w.Find("/Failed").activeSelf());
}

// The loading indicator is not part of what the player shares or posts: its picture is not
// drawn in the captured frame and is drawn again in the next, while its shown state, which the
// game's loading logic owns, never changes.
TEST_F(ShareTest, TheLoadingIndicatorIsLeftOutOfBothCapturesAndDrawnAgainAfterThem) {
    w.Load(R"({"name":"wall","objects":[
        {"name":"Shot","components":[{"type":"Test","fields":{"keptOutOfCaptures":["/Loader"]}}]},
        {"name":"Api","components":[{"type":"APIManager"}]},
        {"name":"Loader","components":[{"type":"Image"}]}]})");
    APIManager& api = *w.Find("/Api").GetComponent<APIManager>();
    api.enabled = false;
    APIManager::instance = &api;
    game::Test& shot = *w.Find("/Shot").GetComponent<game::Test>();
    const engine::Image& loader = *w.Find("/Loader").GetComponent<engine::Image>();
    std::vector<bool> drawnAtRender;
    w.world().AddHook(engine::Phase::Render, [&] { drawnAtRender.push_back(loader.enabled); });
    capture->frame = engine::Picture(2, 2);
    w.Frames(1);

    const std::function<void()> captures[] = {[&] { shot.ShareScreenshotWithText("x"); }, [&] { shot.Screenshot(); }};
    for (const auto& take : captures) {
        drawnAtRender.clear();
        take();
        w.Frames(2);
        EXPECT_EQ(drawnAtRender, (std::vector<bool>{false, true}));
        EXPECT_TRUE(w.Find("/Loader").activeSelf());
    }
    api.CancelInvoke();
}

TEST_F(ShareTest, WallCaptureHidesTheOverlaysReadsTheFrameAtScreenSizeAndHandsItOver) {
    w.Load(R"({"name":"wall","objects":[
        {"name":"Shot","components":[{"type":"Test"}]},
        {"name":"Api","components":[{"type":"APIManager","fields":{"UIObj":["/Buttons","/Panel"]}}]},
        {"name":"Buttons"},{"name":"Panel"},{"name":"Character"}]})");
    // The manager's own start-up (its backend sync) is not under test here.
    APIManager& api = *w.Find("/Api").GetComponent<APIManager>();
    api.enabled = false;
    APIManager::instance = &api;
    game::Test& shot = *w.Find("/Shot").GetComponent<game::Test>();
    w.Frames(1);

    struct Case {
        int width, height;
    };
    for (const Case c : {Case{6, 4}, Case{3, 5}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        screen->width = c.width;
        screen->height = c.height;
        // A frame larger than the screen shows that the picture takes the screen's size: the
        // rectangle from the bottom left corner, (0, 0) in screen points.
        engine::Picture frame(c.width + 2, c.height + 2);
        for (int y = 0; y < frame.Height(); ++y)
            for (int x = 0; x < frame.Width(); ++x)
                frame.Set(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
        capture->frame = frame;
        engine::Picture expected(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) expected.Set(x, y, frame.At(x, y + 2));
        w.Find("/Buttons").SetActive(true);
        w.Find("/Panel").SetActive(true);
        std::vector<bool> shownAtRead;
        bool readAfterRender = false;
        capture->onRead = [&] {
            shownAtRead = {w.Find("/Buttons").activeSelf(), w.Find("/Panel").activeSelf(), w.Find("/Character").activeSelf()};
            readAfterRender = capture->frameRendered;
        };
        const int readsBefore = capture->reads;

        shot.Screenshot();
        EXPECT_FALSE(w.Find("/Buttons").activeSelf());
        EXPECT_FALSE(w.Find("/Panel").activeSelf());
        EXPECT_EQ(capture->reads, readsBefore);  // not before the frame is rendered
        w.Frames(1);
        EXPECT_EQ(capture->reads, readsBefore + 1);
        EXPECT_EQ(shownAtRead, (std::vector<bool>{false, false, true}));
        EXPECT_TRUE(readAfterRender);  // the frame drawn without the overlays, not the one before
        ASSERT_TRUE(api.mytex);
        EXPECT_EQ(*api.mytex, expected);
        // ReadyTOUpload ran: the upload and the overlays' return are scheduled.
        EXPECT_TRUE(api.IsInvoking("UploadMyImage"));
        EXPECT_TRUE(api.IsInvoking("OnUIObj"));
        api.CancelInvoke();
    }
}

TEST_F(ShareTest, ClearingRemovesOnlyPngFilesDirectlyInTheDataFolder) {
    game::Test& shot = LoadShot();
    shot.Clear_SavedScreenShots();  // nothing to clear is not an error
    EXPECT_TRUE(w.ErrorTexts().empty());

    for (const char* name : {"screenshot.png", "older.png", "notes.txt", "screenshot.png.tmp-1", "png"})
        WriteFile(folder.Path() / name, "x");
    fs::create_directories(folder.Path() / "sub");
    WriteFile(folder.Path() / "sub" / "deep.png", "x");
    fs::create_directories(folder.Path() / "album.png");

    shot.Clear_SavedScreenShots();
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(folder.Path()))
        left.push_back(fs::relative(e.path(), folder.Path()).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"album.png", "notes.txt", "png", "screenshot.png.tmp-1", "sub", "sub/deep.png"}));
    EXPECT_TRUE(w.ErrorTexts().empty());
}

TEST_F(ShareTest, FileProblemsStopTheOperationWithAnErrorThatNamesThePath) {
    w.Load(kShotWithFailurePanel);
    game::Test& shot = *w.Find("/Shot").GetComponent<game::Test>();
    // A folder where the capture should go cannot be deleted: nothing is captured or shared, and
    // the player is told.
    fs::create_directories(Path("screenshot.png"));
    shot.ShareScreenshotWithText("t");
    w.Frames(10);
    EXPECT_TRUE(capture->captureRequests.empty());
    EXPECT_TRUE(shares->calls.empty());
    ASSERT_EQ(w.ErrorTexts().size(), 1u);
    EXPECT_NE(w.ErrorTexts()[0].find(Path("screenshot.png")), std::string::npos);
    EXPECT_TRUE(w.Find("/Failed").activeSelf());

    w.ClearLog();
    w.world().Get<engine::DataFolderPath>().path = folder.Path() / "missing";
    shot.Clear_SavedScreenShots();
    ASSERT_EQ(w.ErrorTexts().size(), 1u);
    EXPECT_NE(w.ErrorTexts()[0].find((folder.Path() / "missing").string()), std::string::npos);
}

}  // namespace
}  // namespace game
