#pragma once
// The game's backend client: every request to the backend and the data it returns.
//
// At start-up it obtains the user's backend identity when none is stored, then loads the
// wall lists ("getWallPost") and after them the catalogue lists ("getClothes"). It also makes
// the community wall's tiles, reports likes, posts a capture to the wall, validates coupons
// and reports purchases (each once, and only once its purchase is saved). Requests go to
// Baseurl + endpoint name; every form or file request carries "user_id" (the stored "userID") first. Answers are read by value text
// (answer_text.h) and handled in the order they complete; the HTTP status is never consulted.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"
#include "engine/media/picture.h"
#include "engine/media/picture_decode.h"
#include "engine/media/png_encode_job.h"
#include "engine/widgets/input_field.h"
#include "engine/widgets/label.h"
#include "src/backend/like_check.h"
#include "src/backend/list_answer.h"
#include "src/backend/purchase_report_queue.h"

namespace engine {
class HttpClient;
class HttpRequest;
class PictureDecodeJob;
class Sprite;
}  // namespace engine

namespace game {

class APIManager : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "APIManager";
    static void Describe(engine::Schema<APIManager>& s);

    using StringList = std::vector<std::string>;
    using RequestPtr = std::shared_ptr<const engine::HttpRequest>;

    // The shared instance, registered at start-up while none is alive.
    static inline engine::Handle<APIManager> instance;
    // The first wall post the next TapToUpdate fetches; class-wide, never reset.
    static inline int tapCounter = 5;

    // Settings. An empty Baseurl is a game with no backend set: its requests fail at once.
    std::string Baseurl;
    engine::Handle<engine::SceneObject> img;     // the wall tile template
    engine::Handle<engine::SceneObject> parent;  // the wall container
    engine::Handle<engine::InputField> myinput;  // the coupon entry field
    engine::Handle<engine::Label> myCoupon, mymessage, finalPricetxt, discountPricetxt;
    std::vector<engine::Handle<engine::SceneObject>> UIObj;  // overlays hidden during a capture

    // The wall lists (parallel; entry i describes post i) and the catalogue lists (parallel;
    // entry i describes catalogue slot i). Readers must check the length: a reload empties them.
    StringList wallpostID, imageURL, postLike, countLike;
    StringList clothID, clothPrice, clothStatus;

    // The last coupon answer, and the like being reported.
    std::string couponCode, couponDiscount;
    std::string currentLikeIMG, isLike;

    // The capture to post; set by the screenshot component before ReadyTOUpload. Shared with the
    // thread that encodes it and never changed in place: a new capture replaces the pointer.
    std::shared_ptr<const engine::Picture> mytex;

    // Start-up: registration, then the sync sequence. The connectivity check runs it again.
    void Start() override;
    // Lets the wall's pictures go when the wall is closed, and fetches them again when it is shown.
    void Update() override;

    // Identity and catalogue sync.
    void Mydata();

    // The community wall.
    void ToWall();
    void TapToUpdate();
    void LoaderOFF();
    void LikeDislike();

    // Posting a capture to the wall.
    void ReadyTOUpload();
    void UploadMyImage();
    engine::Routine UploadAFile();
    void OnUIObj();
    void ScreenshotOFF();

    // Coupons and purchase reports.
    void ValidateCoupon();
    void BuyComplete(int val);

    bool HasBackend() const { return !Baseurl.empty(); }

    // Empties the seven lists (the connectivity check does this before a reload).
    void ClearLists();
    // A load that the loading indicator waits for has stopped without loading anything more
    // (a failed probe or answer): hides the indicator so it does not spin for good. While the
    // wall is open it is left alone: the wall hides it on its own timing.
    void LoadStopped(std::string_view why) const;

private:
    // Sync sequences are numbered; an answer of a sequence that a newer one has replaced
    // is dropped, so overlapping reloads never fill the lists twice.
    void RunSyncSequence();
    bool IsSuperseded(std::uint64_t sequence, std::string_view endpoint) const;

    void GenerateID();
    engine::Routine GenerateUser(RequestPtr request);
    void GetData(std::uint64_t sequence);
    engine::Routine GetdataEnumerator(RequestPtr request, std::uint64_t sequence);
    void GetClothes(std::uint64_t sequence);
    engine::Routine GetClothes1(RequestPtr request, std::uint64_t sequence);

    engine::Routine MyWall();
    void FetchBatch(std::int64_t first);
    engine::Routine Fetch(std::string uri, int k);
    // The box, in frame pixels, a tile made from the template shows its picture in (none
    // without a template or container).
    engine::FitBox TilePictureBox();
    // A tile's picture: its download (nullptr, after an error line, when it cannot start), its
    // decoding (nullptr when the download failed), and showing what came of it on the tile.
    RequestPtr DownloadPicture(const std::string& uri, const std::string& postId);
    std::shared_ptr<engine::PictureDecodeJob> DecodeDownload(const RequestPtr& request, const std::string& postId);
    void ShowDecoded(engine::PictureDecodeJob& decoding, const engine::Handle<engine::SceneObject>& tile,
                     const std::string& postId, const std::string& uri);
    // The pictures of a closed wall are let go (the tiles show the placeholder) and fetched again
    // when it is shown, so a wall of many tiles holds no pictures while the player is elsewhere.
    bool WallShown() const;
    void ReleaseWallPictures();
    void ReloadWallPictures();
    engine::Routine ReloadPicture(std::string postId, std::string uri);
    std::shared_ptr<engine::Sprite> PlaceholderSprite();
    // The wall's tile of a post, by its name; nullptr when the post has none (or no id).
    engine::SceneObject* WallTile(const std::string& postId) const;
    bool IsShownOrFetched(const std::string& postId) const;
    // Puts the tile back as it was when the backend does not take the toggle.
    engine::Routine Like_dislike(RequestPtr request, engine::Handle<LikeCheck> tile, LikeCheck::Toggle toggle);

    void GetCoupon();
    engine::Routine GetCoupon1(RequestPtr request);

    // Purchase reports, kept in the saved game until they have left (purchase_report_queue.h).
    void SendUnsentReports();
    void SendReport(const PurchaseReport& report);
    void KeepUnsent(const PurchaseReport& report);
    engine::Routine GetBuyData(RequestPtr request, PurchaseReport report);
    // An answer from the backend: reports that could not leave before are sent now.
    void BackendAnswered(const engine::HttpRequest& request);

    // Request helpers. Each returns nullptr, after an error line, when there is no HTTP client.
    engine::HttpClient* Http(std::string_view endpoint) const;
    std::string EndpointUrl(std::string_view endpoint) const { return Baseurl + std::string(endpoint); }
    std::string StoredUserId() const;
    // The two "WWW" lines of an answer.
    // The request's error and body, the user id in them masked (the stored one and `newId`).
    void LogAnswer(const engine::HttpRequest& request, std::string_view newId = {}) const;
    // The number of posts all four wall lists hold.
    std::size_t WallCount() const;
    void SetLoaderShown(bool shown, std::string_view why) const;

    // What became of the latest upload, for the capture confirmation to tell.
    enum class PostOutcome { Sending, Posted, NotPosted };
    struct PostState {
        PostOutcome outcome = PostOutcome::Sending;
        bool confirmationDue = false;  // OnUIObj has yet to show the confirmation
        std::string failure;           // what the player is told when it was not posted
        std::optional<std::string> postedText;  // the confirmation's own text in the scene
    };
    void EndPost(PostOutcome outcome, std::string failure);
    void ShowPostOutcome(engine::SceneObject& confirmation);
    // Shows the outcome and hides it again a while later (longer for a failure).
    void ShowConfirmation(engine::SceneObject& confirmation);

    PostState post_;
    // The capture handed over by ReadyTOUpload, being encoded on a thread of its own until the
    // upload a second later needs the file (a frame-sized PNG takes milliseconds).
    std::shared_ptr<engine::PngEncodeJob> uploadEncoding_;
    std::uint64_t syncSequence_ = 0;
    // The id request on its way, and the sync that goes on with its answer (the newest that needed one).
    bool idRequestInFlight_ = false;
    std::uint64_t idWaiter_ = 0;
    // Reports taken out of the queue, waiting for that to be saved before they are sent.
    bool takingReports_ = false;
    // Wall openings still waiting for their first batch; the loading indicator stays meanwhile.
    int wallWaits_ = 0;
    // Posts whose pictures are being downloaded for their tiles (one entry per download).
    std::multiset<std::string> fetchingPosts_;
    // The picture address of every tile that was given its picture, by post id; the tiles whose
    // pictures were let go while the wall was closed; whether the wall was shown last frame.
    std::map<std::string, std::string> tilePictures_;
    std::set<std::string> releasedPictures_;
    bool wallShown_ = false;
    std::shared_ptr<engine::Sprite> placeholder_;  // one for every tile that shows it
};

}  // namespace game
