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
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"

namespace game {

class Test : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Test";
    static void Describe(engine::Schema<Test>& s);

    // File name of the shared screenshot, in the data folder.
    std::string ScreenshotName = "screenshot.png";

    // The screen's current size in pixels (the engine::Screen service).
    float width() const;
    float height() const;

    void ShareScreenshotWithText(const std::string& text);
    void Screenshot();
    engine::Routine GetScreenshot();
    void Clear_SavedScreenShots();

private:
    // Waits in 0.05 s rounds until the capture file exists, then shares it once.
    engine::Routine delayedShare(std::string screenShotPath, std::string text);
    // The data folder followed by "/" and the name.
    std::string DataFilePath(const std::string& name) const;
};

}  // namespace game
