#pragma once
// The screenshot component of the main screen. Three operations, each bound to a control:
//
//   ShareScreenshotWithText  capture the screen to ScreenshotName in the data folder and, once
//                            the file exists, hand it with the text to the share sheet;
//   Screenshot               hide the backend client's overlays (APIManager::UIObj), read the
//                            next rendered frame into a picture and hand it over for posting;
//   Clear_SavedScreenShots   delete every PNG file directly in the data folder.
//
// Services used: engine::DataFolderPath, engine::Screen, engine::ShareSheet and game::ScreenCapture.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"
#include "engine/widgets/label.h"
#include "src/share/screen_capture.h"

namespace game {

class Test : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Test";
    static void Describe(engine::Schema<Test>& s);

    // File name of the shared screenshot, in the data folder.
    std::string ScreenshotName = "screenshot.png";
    // Shown, with shareFailedText saying why, when the capture to share could not be written.
    engine::Handle<engine::SceneObject> shareFailedPanel;
    engine::Handle<engine::Label> shareFailedText;
    // Left out of both captures (the loading indicator): their pictures and labels are not drawn
    // in the captured frame and come back at its end. The objects' own shown state, which the
    // game's logic owns, is not touched.
    std::vector<engine::Handle<engine::SceneObject>> keptOutOfCaptures;

    // The screen's current size in pixels (the engine::Screen service).
    float width() const;
    float height() const;

    void ShareScreenshotWithText(const std::string& text);
    void Screenshot();
    engine::Routine GetScreenshot();
    void Clear_SavedScreenShots();

private:
    // Waits in 0.05 s rounds until the capture file exists, then shares it once; stops, and
    // tells the player, when the capture could not be written.
    engine::Routine delayedShare(std::string screenShotPath, std::string text,
                                 std::shared_ptr<const CaptureOutcome> capture);
    void TellShareFailed(const std::string& why);
    // Stops drawing keptOutOfCaptures for this frame; RestoreAfterCapture draws them again.
    std::vector<engine::Handle<engine::Component>> LeaveOutOfCapture();
    static void RestoreAfterCapture(const std::vector<engine::Handle<engine::Component>>& leftOut);
    engine::Routine RestoreAtEndOfFrame(std::vector<engine::Handle<engine::Component>> leftOut);
    // The data folder followed by "/" and the name.
    std::string DataFilePath(const std::string& name) const;
};

}  // namespace game
