// The community wall: batches of five tiles made from the wall lists, each a picture
// download, and the like toggles reported to the backend.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/media/picture_decode.h"
#include "engine/media/picture_decode_job.h"
#include "engine/net/await_request.h"
#include "engine/net/http_client.h"
#include "engine/net/url_scheme.h"
#include "engine/render/camera_view.h"
#include "engine/render/sprite_factory.h"
#include "engine/widgets/image.h"
#include "engine/widgets/label.h"
#include "src/app/tullo.h"
#include "src/backend/answer_text.h"
#include "src/backend/api_manager.h"
#include "src/backend/internet_check.h"
#include "src/backend/like_check.h"
#include "src/backend/masked_id.h"
#include "src/backend/wall_pictures.h"

namespace game {

namespace {

constexpr int kBatchSize = 5;
constexpr double kFirstBatchDelay = 5.0;
constexpr double kLoaderHideDelay = 2.0;
constexpr float kTileScale = 3.10695f;
constexpr float kTilePixelsPerUnit = 100.0f;
constexpr int kPlaceholderSize = 4;

// The component of child `index` of `o`, or nullptr.
template <class T>
T* ChildComponent(const engine::SceneObject& o, std::size_t index) {
    return index < o.children().size() ? o.children()[index]->GetComponent<T>() : nullptr;
}

// A tile's picture child's Image, nullptr when the tile has none.
engine::Image* PictureImage(const engine::SceneObject& tile) { return ChildComponent<engine::Image>(tile, 0); }

float WorldRotation(const engine::SceneObject& o) {
    float rotation = 0;
    for (const engine::SceneObject* p = &o; p; p = p->parent()) rotation += p->localRotation;
    return rotation;
}

}  // namespace

void APIManager::ToWall() {
    Tullo* tullo = Tullo::instance.Get();
    if (tullo && tullo->animatedTullo) {
        tullo->animatedTullo->SetActive(false);
    } else {
        LogError("APIManager.ToWall: there is no Tullo with an animatedTullo in the scene; it stays as it is");
    }
    if (InternetCheck* check = InternetCheck::instance.Get()) {
        check->CheckInternet();
    } else {
        LogError("APIManager.ToWall: there is no InternetCheck in the scene; the wall lists are not reloaded");
    }
    SetLoaderShown(true, "ToWall cannot show the loading indicator");
    StartCoroutine(MyWall());
}

engine::Routine APIManager::MyWall() {
    // The loading indicator stays while the wall waits, even if the catalogue arrives first.
    ++wallWaits_;
    auto delay = engine::WaitForSeconds(kFirstBatchDelay);
    co_await delay;
    --wallWaits_;
    Invoke("LoaderOFF", kLoaderHideDelay);
    FetchBatch(0);
}

void APIManager::TapToUpdate() {
    Log("Tap = " + std::to_string(tapCounter));
    SetLoaderShown(true, "TapToUpdate cannot show the loading indicator");
    Invoke("LoaderOFF", kLoaderHideDelay);
    FetchBatch(tapCounter);
    if (tapCounter <= std::numeric_limits<int>::max() - kBatchSize) tapCounter += kBatchSize;
}

void APIManager::FetchBatch(std::int64_t first) {
    // Never past the end of the lists: a short wall makes fewer tiles.
    const auto count = static_cast<std::int64_t>(WallCount());
    for (std::int64_t k = std::max<std::int64_t>(first, 0); k < first + kBatchSize && k < count; ++k) {
        const auto index = static_cast<std::size_t>(k);
        // Each post is shown once: opening the wall again, or a batch that a reload has shifted,
        // leaves the posts already shown (or on their way) as they are.
        if (IsShownOrFetched(wallpostID[index])) {
            Log("APIManager: post " + std::to_string(k) + " (\"" + wallpostID[index] + "\") is already on the wall");
            continue;
        }
        StartCoroutine(Fetch(imageURL[index], static_cast<int>(k)));
    }
}

engine::SceneObject* APIManager::WallTile(const std::string& postId) const {
    engine::SceneObject* container = parent.Get();
    return container && !postId.empty() ? container->Child(postId) : nullptr;
}

bool APIManager::IsShownOrFetched(const std::string& postId) const {
    return WallTile(postId) || (!postId.empty() && fetchingPosts_.contains(postId));
}

void APIManager::LoaderOFF() { SetLoaderShown(false, "LoaderOFF"); }

engine::FitBox APIManager::TilePictureBox() {
    // As a tile made from the template shows it: the picture child's rectangle at the tile's scale
    // under the container, in pixels of the frame as it is now.
    const engine::SceneObject* tile = img.Get();
    const engine::SceneObject* container = parent.Get();
    const engine::Image* image = tile ? PictureImage(*tile) : nullptr;
    if (!image || !container) return {};
    const engine::Vec3 child = tile->children()[0]->localScale;
    const engine::Vec3 under = container->WorldScale();
    const float pixels = engine::MainView(world()).Scale() * kTileScale;
    return WallPictureBox(image->size.x * std::abs(child.x * under.x) * pixels,
                          image->size.y * std::abs(child.y * under.y) * pixels);
}

APIManager::RequestPtr APIManager::DownloadPicture(const std::string& uri, const std::string& postId) {
    if (!engine::IsHttpUrl(uri)) {
        LogError("APIManager: the picture of post \"" + postId + "\" was not downloaded: \"" + uri +
                 "\" is not an http or https address; the tile shows the placeholder");
        return nullptr;
    }
    engine::HttpClient* http = Http("the post picture download");
    return http ? http->Get(uri) : nullptr;
}

std::shared_ptr<engine::PictureDecodeJob> APIManager::DecodeDownload(const RequestPtr& request, const std::string& postId) {
    if (!request->Error().empty()) {
        LogError("APIManager: the picture of post \"" + postId + "\" could not be downloaded (" + request->Error() +
                 "); the tile shows the placeholder");
        return nullptr;
    }
    return StartWallDecode(world(), request->Bytes(), request, TilePictureBox());
}

void APIManager::ShowDecoded(engine::PictureDecodeJob& decoding, const engine::Handle<engine::SceneObject>& tile,
                             const std::string& postId, const std::string& uri) {
    std::optional<engine::Picture> picture = decoding.Take();
    engine::SceneObject* shown = tile.Get();
    if (!shown) return;  // gone with a reload of the scene meanwhile
    if (!picture) {
        LogError("APIManager: the picture of post \"" + postId + "\" at " + uri +
                 " is not a readable PNG or JPEG (or is larger than " + WallPictureLimitText() +
                 "); the tile shows the placeholder");
        return;
    }
    tilePictures_[postId] = uri;
    // Closed meanwhile: the picture is let go at once and fetched again when the wall is shown.
    if (!WallShown()) {
        releasedPictures_.insert(postId);
        return;
    }
    engine::Image* image = PictureImage(*shown);
    auto* sprites = world().Find<engine::SpriteFactory>();
    if (image && sprites) image->sprite = sprites->FromPicture(*picture, {0.5f, 0.5f}, kTilePixelsPerUnit);
}

engine::Routine APIManager::Fetch(std::string uri, int k) {
    const auto index = static_cast<std::size_t>(k);
    // The post this tile is for; a reload may replace the lists while the picture downloads.
    const std::string postId = index < wallpostID.size() ? wallpostID[index] : std::string();
    Log("k = " + std::to_string(k));
    // While its picture downloads, the post counts as shown: a second batch leaves it alone.
    const auto fetching = fetchingPosts_.insert(postId);

    // The download, decoded on a worker thread to the size the tile shows it at; until then (and
    // for good when the download fails) the tile shows a small plain placeholder.
    std::shared_ptr<engine::PictureDecodeJob> decoding;
    if (const RequestPtr request = DownloadPicture(uri, postId)) {
        auto done = engine::WaitForRequest(request);
        co_await done;
        decoding = DecodeDownload(request, postId);
    }
    fetchingPosts_.erase(fetching);
    Log("k = " + std::to_string(k));

    if (index >= WallCount() || wallpostID[index] != postId) {
        Log("APIManager: post " + std::to_string(k) + " (\"" + postId +
            "\") is no longer in the wall lists after a reload; no tile is made for it");
        co_return;
    }
    if (WallTile(postId)) {
        Log("APIManager: post \"" + postId + "\" is already on the wall; no second tile is made for it");
        co_return;
    }
    if (!img || !parent) {
        LogError("APIManager: no wall tile can be made: set APIManager.img (the tile template) and APIManager.parent (the wall container) in the scene");
        co_return;
    }

    engine::SceneObject& container = *parent;
    engine::SceneObject& tile = container.scene().Instantiate(*img, &container);
    // At the container's position, upright on screen, at the wall's tile scale.
    tile.SetWorldPosition(container.WorldPosition());
    tile.localRotation = -WorldRotation(container);
    tile.name = wallpostID[index];
    tile.localScale = {kTileScale, kTileScale, kTileScale};

    if (engine::Image* image = PictureImage(tile)) {
        if (const std::shared_ptr<engine::Sprite> placeholder = PlaceholderSprite()) {
            image->sprite = placeholder;
        } else {
            LogError("APIManager: tile \"" + tile.name + "\" shows no picture: this world has no sprite factory");
        }
    } else {
        LogError("APIManager: tile \"" + tile.name + "\" has no Image on its first child; the tile template needs one for the picture");
    }
    if (auto* count = ChildComponent<engine::Label>(tile, 3)) {
        count->text = countLike[index];
    } else {
        LogError("APIManager: tile \"" + tile.name + "\" has no Label on its fourth child; the tile template needs one for the like count");
    }
    if (auto* like = tile.GetComponent<LikeCheck>()) {
        like->like = postLike[index] == "1";
    } else {
        LogError("APIManager: tile \"" + tile.name + "\" has no LikeCheck; the tile template needs one");
    }
    if (!decoding) co_return;

    const engine::Handle<engine::SceneObject> shown(&tile);
    auto decoded = engine::WaitUntil([decoding] { return decoding->Done(); });
    co_await decoded;
    ShowDecoded(*decoding, shown, postId, uri);
}

// ---- the pictures of a closed wall --------------------------------------------------------

std::shared_ptr<engine::Sprite> APIManager::PlaceholderSprite() {
    if (!placeholder_) {
        if (auto* sprites = world().Find<engine::SpriteFactory>())
            placeholder_ = sprites->FromPicture(engine::Picture(kPlaceholderSize, kPlaceholderSize, engine::Pixel{255, 255, 255, 255}),
                                                {0.5f, 0.5f}, kTilePixelsPerUnit);
    }
    return placeholder_;
}

bool APIManager::WallShown() const {
    const engine::SceneObject* container = parent.Get();
    return container && container->activeInHierarchy();
}

void APIManager::Update() {
    const bool shown = WallShown();
    if (shown == wallShown_) return;
    wallShown_ = shown;
    if (shown) {
        ReloadWallPictures();
    } else {
        ReleaseWallPictures();
    }
}

void APIManager::ReleaseWallPictures() {
    // The tiles stay (with their likes); only their pictures go, for the placeholder.
    for (const auto& [postId, uri] : tilePictures_) {
        engine::SceneObject* tile = WallTile(postId);
        engine::Image* image = tile ? PictureImage(*tile) : nullptr;
        if (!image || releasedPictures_.contains(postId)) continue;
        image->sprite = PlaceholderSprite();
        releasedPictures_.insert(postId);
    }
}

void APIManager::ReloadWallPictures() {
    for (const std::string& postId : std::exchange(releasedPictures_, {})) {
        const auto picture = tilePictures_.find(postId);
        if (picture != tilePictures_.end() && WallTile(postId)) StartCoroutine(ReloadPicture(postId, picture->second));
    }
}

engine::Routine APIManager::ReloadPicture(std::string postId, std::string uri) {
    std::shared_ptr<engine::PictureDecodeJob> decoding;
    if (const RequestPtr request = DownloadPicture(uri, postId)) {
        auto done = engine::WaitForRequest(request);
        co_await done;
        decoding = DecodeDownload(request, postId);
    }
    engine::SceneObject* tile = WallTile(postId);
    if (!decoding || !tile) co_return;
    const engine::Handle<engine::SceneObject> shown(tile);
    auto decoded = engine::WaitUntil([decoding] { return decoding->Done(); });
    co_await decoded;
    ShowDecoded(*decoding, shown, postId, uri);
}

void APIManager::LikeDislike() {
    // The tile that shows the toggle, so that it can be taken back if the backend does not take it.
    engine::SceneObject* tileObject = WallTile(currentLikeIMG);
    const engine::Handle<LikeCheck> tile = tileObject ? tileObject->GetComponent<LikeCheck>() : nullptr;
    const LikeCheck::Toggle toggle = tile ? tile->Sent() : LikeCheck::Toggle{};
    engine::HttpClient* http = Http("wallPostlikeDislike");
    if (!http) {
        if (tile) tile->Answered(toggle, false);
        return;
    }
    StartCoroutine(Like_dislike(http->PostForm(EndpointUrl("wallPostlikeDislike"),
                                               {{"user_id", StoredUserId()}, {"wall_post_id", currentLikeIMG}, {"like_dislike", isLike}}),
                                tile, toggle));
}

engine::Routine APIManager::Like_dislike(RequestPtr request, engine::Handle<LikeCheck> tile, LikeCheck::Toggle toggle) {
    auto done = engine::WaitForRequest(request);
    co_await done;
    LogAnswer(*request);
    const std::optional<Json> answer = ParseAnswerObject(request->Body());
    const std::string notRecorded = "APIManager: the like toggle of post \"" + (tile ? tile->sceneObject().name : currentLikeIMG) +
                                    "\" was not recorded: ";
    bool accepted = false;
    if (!request->Error().empty()) {
        LogError(notRecorded + "the backend could not be reached (" + request->Error() + "); the tile shows its earlier state");
    } else if (!answer) {
        LogError(notRecorded + "the \"wallPostlikeDislike\" answer is not a JSON object; the tile shows its earlier state");
    } else {
        Log("response 1 = " + FlagJsonText(*answer));
        Log("response2 = " + MaskedId(MemberText(Member(*answer, "result"), "user_id")));
        accepted = IsSuccess(*answer);
        if (!accepted)
            LogError(notRecorded + "the backend refused it (" + MemberText(&*answer, "message") + "); the tile shows its earlier state");
    }
    if (LikeCheck* t = tile.Get()) t->Answered(toggle, accepted);
}

}  // namespace game
