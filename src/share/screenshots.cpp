/*
 * Captures the screen along two paths. Sharing asks the renderer for a file, then a coroutine
 * polls until that file exists or the capture is reported as failed. Posting waits for the end of
 * the frame, reads the picture back in memory and hands it to APIManager. Both paths switch off
 * the drawing components of keptOutOfCaptures before the frame is drawn and switch the same ones
 * on again at its end. Failures are logged, and those of sharing are mostly shown to the player as
 * well.
 */
#include "src/share/screenshots.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>

#include "engine/core/scene_object.h"
#include "engine/core/schema.h"
#include "engine/core/world.h"
#include "engine/media/picture.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/files.h"
#include "engine/platform/share_sheet.h"
#include "engine/render/screen.h"
#include "engine/render/sprite_renderer.h"
#include "engine/widgets/image.h"
#include "engine/widgets/label.h"
#include "src/backend/api_manager.h"
#include "src/share/screen_capture.h"

namespace game {

namespace {

constexpr double kSharePollSeconds = 0.05;

// The rectangle with corner (0, 0) (the bottom left of the screen) and the picture's size,
// copied out of the frame. Rows the frame does not have stay transparent.
void CopyScreenRectangle(const engine::Picture& frame, engine::Picture& into) {
    // The smaller size in each direction keeps the copy inside both pictures: a frame of 800 by
    // 600 copied into 1000 by 500 gives 800 columns and 500 rows.
    const int columns = std::min(into.Width(), frame.Width());
    const int rows = std::min(into.Height(), frame.Height());
    const std::size_t bytes = static_cast<std::size_t>(columns) * engine::Picture::kBytesPerPixel;
    for (int up = 0; up < rows; ++up) {
        // Row 0 of a picture is at the top, so counting from the bottom means counting back.
        const auto from = frame.Row(frame.Height() - 1 - up);
        // Both pictures are counted from their own bottom row. With heights 600 and 500, the first
        // round copies row 599 to row 499 and the last copies row 100 to row 0.
        const auto to = into.Row(into.Height() - 1 - up);
        std::memcpy(to.data(), from.data(), bytes);
    }
}

}  // namespace

// GetScreenshot returns a routine that has to be started, so it is bound through a function that
// calls StartCoroutine; the other operations are bound directly.
void Test::Describe(engine::Schema<Test>& s) {
    s.Field("ScreenshotName", &Test::ScreenshotName)
        .Field("shareFailedPanel", &Test::shareFailedPanel)
        .Field("shareFailedText", &Test::shareFailedText)
        .Field("keptOutOfCaptures", &Test::keptOutOfCaptures)
        .Method("ShareScreenshotWithText", &Test::ShareScreenshotWithText)
        .Method("Screenshot", &Test::Screenshot)
        .Action("GetScreenshot", [](Test& t) { t.StartCoroutine(t.GetScreenshot()); })
        .Method("Clear_SavedScreenShots", &Test::Clear_SavedScreenShots);
}

float Test::width() const { return static_cast<float>(world().Get<engine::Screen>().width); }
float Test::height() const { return static_cast<float>(world().Get<engine::Screen>().height); }

std::string Test::DataFilePath(const std::string& name) const {
    return world().Get<engine::DataFolderPath>().path.string() + "/" + name;
}

// Clears away the old file, requests the new capture and returns; the sharing itself happens
// later, in delayedShare.
void Test::ShareScreenshotWithText(const std::string& text) {
    if (ScreenshotName.empty()) {
        LogError("Test.ShareScreenshotWithText: ScreenshotName is empty; set a file name such as screenshot.png");
        return;
    }
    const std::string path = DataFilePath(ScreenshotName);
    std::error_code ec;
    const bool exists = engine::FileExists(path, ec);
    // Without a clear answer an old capture might still be there and be shared in place of the new
    // one, so nothing is captured.
    if (ec) {
        LogError("Test.ShareScreenshotWithText: cannot tell whether " + path + " exists (" + ec.message() +
                 "); check that the data folder can be read");
        TellShareFailed(ec.message());
        return;
    }
    // The old capture goes first, so that the wait below cannot pick it up and share it.
    if (exists) {
        engine::DeleteFile(path, ec);
        if (ec) {
            LogError("Test.ShareScreenshotWithText: cannot delete the previous capture " + path + " (" + ec.message() +
                     "); remove it or make the data folder writable");
            TellShareFailed(ec.message());
            return;
        }
    }
    std::shared_ptr<const CaptureOutcome> capture = world().Get<ScreenCapture>().CaptureToFile(path);
    // LeaveOutOfCapture runs here, as the argument is evaluated, so the components are already off
    // when this frame is drawn. Only the restoring waits.
    StartCoroutine(RestoreAtEndOfFrame(LeaveOutOfCapture()));
    // The coroutine takes its arguments by value because it goes on after this call and its locals
    // are gone.
    StartCoroutine(delayedShare(path, text, std::move(capture)));
}

// Returns exactly the components it switched off. One that was already disabled is not recorded,
// so restoring does not switch on something the game had turned off. An object listed twice is
// recorded once, since its components are off by the second visit.
std::vector<engine::Handle<engine::Component>> Test::LeaveOutOfCapture() {
    std::vector<engine::Handle<engine::Component>> leftOut;
    for (const auto& ref : keptOutOfCaptures) {
        engine::SceneObject* o = ref.Get();
        if (!o) continue;
        for (const auto& c : o->components())
            if (c->enabled && (dynamic_cast<engine::Image*>(c.get()) || dynamic_cast<engine::Label*>(c.get()) ||
                               dynamic_cast<engine::SpriteRenderer*>(c.get()))) {
                c->enabled = false;
                leftOut.emplace_back(c.get());
            }
    }
    return leftOut;
}

void Test::RestoreAfterCapture(const std::vector<engine::Handle<engine::Component>>& leftOut) {
    // A component destroyed since the capture gives a null pointer and is skipped.
    for (const auto& c : leftOut)
        if (engine::Component* component = c.Get()) component->enabled = true;
}

engine::Routine Test::RestoreAtEndOfFrame(std::vector<engine::Handle<engine::Component>> leftOut) {
    co_await engine::WaitForEndOfFrame();
    RestoreAfterCapture(leftOut);
}

engine::Routine Test::delayedShare(std::string screenShotPath, std::string text,
                                   std::shared_ptr<const CaptureOutcome> capture) {
    bool reported = false;
    for (;;) {
        std::error_code ec;
        const bool exists = engine::FileExists(screenShotPath, ec);
        // The file appears complete or not at all, so its existence is enough to share it.
        if (exists) {
            world().Get<engine::ShareSheet>().Share(text, screenShotPath, "", "", "image/png", true, "");
            co_return;
        }
        // A capture that could not be written never will be: waiting on would poll for ever.
        if (capture && capture->Failed()) {
            LogError("Test.delayedShare: nothing was shared: " + capture->error);
            TellShareFailed(capture->error);
            co_return;
        }
        // A failed check counts as "not there yet"; said once, so the log is not flooded.
        if (ec && !reported) {
            LogError("Test.delayedShare: cannot check for " + screenShotPath + " (" + ec.message() +
                     "); still waiting for it");
            reported = true;
        }
        // Gives control back to the game between checks, which makes about twenty checks a second
        // at most.
        co_await engine::WaitForSeconds(kSharePollSeconds);
    }
}

// The advice depends on the wording of the error: one containing "disk space" asks the player to
// free some, and any other asks for a writable folder. The label is filled in before the panel
// appears, and a missing label does not stop the panel from being shown.
void Test::TellShareFailed(const std::string& why) {
    const std::string folder = world().Get<engine::DataFolderPath>().path.string();
    if (engine::Label* l = shareFailedText.Get())
        l->text = "Your picture could not be saved in " + folder + ", so it was not shared. " +
                  (why.find("disk space") != std::string::npos ? "Free some disk space" : "Make that folder writable") +
                  ", then press Share again.";
    if (engine::SceneObject* panel = shareFailedPanel.Get())
        panel->SetActive(true);
    else
        LogError("Test: the share failure cannot be shown: set Test.shareFailedPanel in the scene");
}

void Test::Screenshot() {
    // Checked before the overlays are touched, so they stay as they are when nothing could be
    // posted.
    APIManager* api = APIManager::instance.Get();
    if (!api) {
        LogError("Test.Screenshot: no APIManager is running to post the capture; add one to the scene");
        return;
    }
    // Overlays that are not set (or are gone) are skipped so the rest are still hidden.
    for (const auto& overlay : api->UIObj)
        if (engine::SceneObject* o = overlay.Get()) o->SetActive(false);
    StartCoroutine(GetScreenshot());
}

// Can be started by Screenshot or directly through its action, which hides no overlays.
engine::Routine Test::GetScreenshot() {
    // Has to come before the wait: the frame read below is drawn in between.
    const std::vector<engine::Handle<engine::Component>> leftOut = LeaveOutOfCapture();
    co_await engine::WaitForEndOfFrame();
    const int w = static_cast<int>(width());
    const int h = static_cast<int>(height());
    engine::Picture frame = world().Get<ScreenCapture>().ReadFrame();
    // Restored as soon as the frame is read, ahead of the early exit below, so no path leaves the
    // components switched off.
    RestoreAfterCapture(leftOut);
    engine::Picture image;
    if (frame.Width() == w && frame.Height() == h) {
        // The usual case, the whole frame: taken as it is (copying a frame-sized picture costs
        // the frame a millisecond or more).
        image = std::move(frame);
    } else {
        // Reached when the frame and the screen differ in size. The result still has the screen's
        // size, aligned at the bottom left.
        image = engine::Picture(w, h);
        CopyScreenRectangle(frame, image);
    }
    // Looked up after the wait, since the manager may have gone in the meantime and the direct
    // action never checked for it.
    APIManager* api = APIManager::instance.Get();
    if (!api) {
        LogError("Test.GetScreenshot: no APIManager is running to post the capture; add one to the scene");
        co_return;
    }
    // The picture is stored before ReadyTOUpload is called, so it is in place when the manager is
    // told to go on.
    api->mytex = std::make_shared<const engine::Picture>(std::move(image));
    api->ReadyTOUpload();
}

// Deletes by pattern, so PNG files other than ScreenshotName go too. An empty folder is no error:
// the loop has nothing to do.
void Test::Clear_SavedScreenShots() {
    const std::string folder = world().Get<engine::DataFolderPath>().path.string();
    std::error_code ec;
    const auto files = engine::ListFiles(folder, "*.png", ec);
    if (ec) {
        LogError("Test.Clear_SavedScreenShots: cannot list the files of " + folder + " (" + ec.message() +
                 "); check that the data folder exists and can be read");
        return;
    }
    for (const auto& file : files) {
        const std::string path = DataFilePath(file.filename().string());
        engine::DeleteFile(path, ec);
        // The first failure ends the clearing; files deleted before it stay deleted.
        if (ec) {
            LogError("Test.Clear_SavedScreenShots: cannot delete " + path + " (" + ec.message() +
                     "); the files after it were left; make the data folder writable and clear again");
            return;
        }
    }
}

}  // namespace game
