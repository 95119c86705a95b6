// Posting a capture to the wall: the upload one second after the capture, the overlays and
// the confirmation back at one and a half seconds, the confirmation gone a second later.
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/media/png_encode.h"
#include "engine/net/await_request.h"
#include "engine/net/http_client.h"
#include "src/app/tullo.h"
#include "src/backend/api_manager.h"

#include "src/backend/masked_id.h"

namespace game {

namespace {
constexpr double kUploadDelay = 1.0;
constexpr double kOverlaysBackDelay = 1.5;
constexpr double kConfirmationShown = 1.0;

void SetConfirmationShown(const APIManager& api, bool shown) {
    Tullo* tullo = Tullo::instance.Get();
    if (!tullo || !tullo->screenshotTaken) {
        api.LogError("APIManager: the capture confirmation cannot be " + std::string(shown ? "shown" : "hidden") +
                     ": there is no Tullo with a screenshotTaken in the scene");
        return;
    }
    tullo->screenshotTaken->SetActive(shown);
}
}  // namespace

void APIManager::ReadyTOUpload() {
    uploadEncoding_ = std::make_shared<engine::PngEncodeJob>(mytex);
    Invoke("UploadMyImage", kUploadDelay);
    Invoke("OnUIObj", kOverlaysBackDelay);
}

void APIManager::UploadMyImage() { StartCoroutine(UploadAFile()); }

engine::Routine APIManager::UploadAFile() {
    auto endOfFrame = engine::WaitForEndOfFrame();
    co_await endOfFrame;
    // The capture as it is now: a newer capture since ReadyTOUpload is the one posted. The one
    // ReadyTOUpload handed over has been encoded meanwhile; any other is encoded here.
    std::shared_ptr<engine::PngEncodeJob> encoding = std::move(uploadEncoding_);
    const std::shared_ptr<const engine::Picture> capture = mytex;
    std::vector<std::uint8_t> png;
    if (encoding && encoding->Encodes(capture))
        png = encoding->Take();
    else if (capture)
        png = engine::EncodePng(*capture);
    if (png.empty()) {
        LogError("APIManager: nothing was posted to the wall: the capture is empty or could not be encoded as PNG");
        co_return;
    }
    engine::HttpClient* http = Http("addWallPost");
    if (!http) co_return;
    const RequestPtr request = http->PostMultipart(EndpointUrl("addWallPost"), {{"user_id", StoredUserId()}},
                                                   engine::FilePart{"post_image", "screenShot.png", "image/png", std::move(png)});
    auto done = engine::WaitForRequest(request);
    co_await done;
    if (!request->Error().empty()) {
        LogError(request->Error());
    } else {
        Log(WithoutId(request->Body(), StoredUserId()));
    }
}

void APIManager::OnUIObj() {
    SetConfirmationShown(*this, true);
    Invoke("ScreenshotOFF", kConfirmationShown);
    for (const auto& overlay : UIObj) {
        if (engine::SceneObject* o = overlay.Get()) o->SetActive(true);
    }
}

void APIManager::ScreenshotOFF() { SetConfirmationShown(*this, false); }

}  // namespace game
