// Posting a capture to the wall: the upload one second after the capture, the overlays and
// the confirmation back at one and a half seconds, the confirmation gone a second later. The
// confirmation tells what became of the upload: posted, still on its way, or not posted and why
// (a failure stays up longer, so that it can be read, and an outcome that arrives after the
// confirmation was hidden is shown again).
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/media/png_encode.h"
#include "engine/net/await_request.h"
#include "engine/net/http_client.h"
#include "src/app/tullo.h"
#include "src/backend/answer_text.h"
#include "src/backend/api_manager.h"

#include "src/backend/masked_id.h"

namespace game {

namespace {
constexpr double kUploadDelay = 1.0;
constexpr double kOverlaysBackDelay = 1.5;
constexpr double kConfirmationShown = 1.0;
constexpr double kFailureShown = 3.0;

constexpr const char* kPostingText = "Posting to the wall\u2026";
constexpr const char* kUnreachableText =
    "Your picture was not posted: the Tullo server cannot be reached. Check your connection and try again.";
constexpr const char* kRefusedText = "Your picture was not posted: the wall refused it. Try again in a minute.";
constexpr const char* kNoCaptureText = "Your picture was not posted: the screen could not be captured. Try again.";

engine::SceneObject* Confirmation(const APIManager& api, std::string_view what) {
    Tullo* tullo = Tullo::instance.Get();
    if (!tullo || !tullo->screenshotTaken) {
        api.LogError("APIManager: the capture confirmation cannot be " + std::string(what) +
                     ": there is no Tullo with a screenshotTaken in the scene");
        return nullptr;
    }
    return tullo->screenshotTaken.Get();
}

// The confirmation's text: the first Label on it or below it.
engine::Label* ConfirmationLabel(engine::SceneObject& o) {
    if (auto* label = o.GetComponent<engine::Label>()) return label;
    for (auto& child : o.children())
        if (engine::Label* label = ConfirmationLabel(*child)) return label;
    return nullptr;
}
}  // namespace

void APIManager::ReadyTOUpload() {
    uploadEncoding_ = std::make_shared<engine::PngEncodeJob>(mytex);
    post_.outcome = PostOutcome::Sending;
    post_.confirmationDue = true;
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
        EndPost(PostOutcome::NotPosted, kNoCaptureText);
        co_return;
    }
    engine::HttpClient* http = Http("addWallPost");
    if (!http) {
        EndPost(PostOutcome::NotPosted, kUnreachableText);
        co_return;
    }
    const RequestPtr request = http->PostMultipart(EndpointUrl("addWallPost"), {{"user_id", StoredUserId()}},
                                                   engine::FilePart{"post_image", "screenShot.png", "image/png", std::move(png)});
    auto done = engine::WaitForRequest(request);
    co_await done;
    if (!request->Error().empty()) {
        LogError(request->Error());
        EndPost(PostOutcome::NotPosted, kUnreachableText);
        co_return;
    }
    Log(WithoutId(request->Body(), StoredUserId()));
    // Posted only when the backend says so; an HTTP error page or a failure flag is a refusal.
    const std::optional<Json> answer = ParseAnswerObject(request->Body());
    if (!answer || !IsSuccess(*answer)) {
        LogError("APIManager: the wall did not take the picture (HTTP status " + std::to_string(request->Status()) +
                 (answer ? ", " + MemberText(&*answer, "message") : std::string(", an answer that is not a JSON object")) + ")");
        EndPost(PostOutcome::NotPosted, kRefusedText);
        co_return;
    }
    EndPost(PostOutcome::Posted, "");
}

void APIManager::EndPost(PostOutcome outcome, std::string failure) {
    post_.outcome = outcome;
    post_.failure = std::move(failure);
    // Before the overlays return OnUIObj shows it; after that it is shown here.
    if (post_.confirmationDue) return;
    engine::SceneObject* confirmation = Confirmation(*this, "shown");
    if (!confirmation) return;
    if (confirmation->activeSelf() && outcome == PostOutcome::Posted) {
        ShowPostOutcome(*confirmation);  // the hiding already scheduled stands
        return;
    }
    ShowConfirmation(*confirmation);
}

void APIManager::ShowPostOutcome(engine::SceneObject& confirmation) {
    engine::Label* label = ConfirmationLabel(confirmation);
    if (!label) return;
    if (!post_.postedText) post_.postedText = label->text;  // the scene's own wording
    switch (post_.outcome) {
        case PostOutcome::Sending: label->text = kPostingText; break;
        case PostOutcome::Posted: label->text = *post_.postedText; break;
        case PostOutcome::NotPosted: label->text = post_.failure; break;
    }
}

void APIManager::ShowConfirmation(engine::SceneObject& confirmation) {
    ShowPostOutcome(confirmation);
    confirmation.SetActive(true);
    CancelInvoke("ScreenshotOFF");
    Invoke("ScreenshotOFF", post_.outcome == PostOutcome::NotPosted ? kFailureShown : kConfirmationShown);
}

void APIManager::OnUIObj() {
    post_.confirmationDue = false;
    if (engine::SceneObject* confirmation = Confirmation(*this, "shown")) ShowConfirmation(*confirmation);
    for (const auto& overlay : UIObj) {
        if (engine::SceneObject* o = overlay.Get()) o->SetActive(true);
    }
}

void APIManager::ScreenshotOFF() {
    if (engine::SceneObject* confirmation = Confirmation(*this, "hidden")) confirmation->SetActive(false);
}

}  // namespace game
