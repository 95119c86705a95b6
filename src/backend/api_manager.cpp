// APIManager's description, its request helpers, and the sync sequence: the user's backend
// identity, then the wall lists, then the catalogue lists.
#include "src/backend/api_manager.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/schema.h"
#include "engine/core/world.h"
#include "engine/net/await_request.h"
#include "engine/net/http_client.h"
#include "engine/store/prefs.h"
#include "src/app/tullo.h"
#include "src/backend/answer_text.h"
#include "src/backend/masked_id.h"

namespace game {

void APIManager::Describe(engine::Schema<APIManager>& s) {
    s.Field("Baseurl", &APIManager::Baseurl)
        .Field("img", &APIManager::img)
        .Field("parent", &APIManager::parent)
        .Field("wallpostID", &APIManager::wallpostID)
        .Field("imageURL", &APIManager::imageURL)
        .Field("postLike", &APIManager::postLike)
        .Field("countLike", &APIManager::countLike)
        .Field("clothID", &APIManager::clothID)
        .Field("clothPrice", &APIManager::clothPrice)
        .Field("clothStatus", &APIManager::clothStatus)
        .Field("couponCode", &APIManager::couponCode)
        .Field("couponDiscount", &APIManager::couponDiscount)
        .Field("myinput", &APIManager::myinput)
        .Field("UIObj", &APIManager::UIObj)
        .Field("currentLikeIMG", &APIManager::currentLikeIMG)
        .Field("isLike", &APIManager::isLike)
        .Field("myCoupon", &APIManager::myCoupon)
        .Field("mymessage", &APIManager::mymessage)
        .Field("finalPricetxt", &APIManager::finalPricetxt)
        .Field("discountPricetxt", &APIManager::discountPricetxt);
    s.Method("Mydata", &APIManager::Mydata)
        .Method("ToWall", &APIManager::ToWall)
        .Method("TapToUpdate", &APIManager::TapToUpdate)
        .Method("LoaderOFF", &APIManager::LoaderOFF)
        .Method("LikeDislike", &APIManager::LikeDislike)
        .Method("ReadyTOUpload", &APIManager::ReadyTOUpload)
        .Method("UploadMyImage", &APIManager::UploadMyImage)
        .Action("UploadAFile", [](APIManager& a) { a.StartCoroutine(a.UploadAFile()); })
        .Method("OnUIObj", &APIManager::OnUIObj)
        .Method("ScreenshotOFF", &APIManager::ScreenshotOFF)
        .Method("ValidateCoupon", &APIManager::ValidateCoupon)
        .Method("BuyComplete", &APIManager::BuyComplete);
}

// ---- helpers ---------------------------------------------------------------------------

engine::HttpClient* APIManager::Http(std::string_view endpoint) const {
    engine::HttpClient* http = world().Find<engine::HttpClient>();
    if (!http)
        LogError("APIManager: \"" + std::string(endpoint) +
                 "\" was not sent: this world has no HTTP client; the runtime must provide one");
    return http;
}

std::string APIManager::StoredUserId() const { return prefs().GetString("userID"); }

void APIManager::LogAnswer(const engine::HttpRequest& request, std::string_view newId) const {
    const std::string prefix = request.Error().empty() ? "WWW else = " : "WWW if = ";
    const std::string storedId = StoredUserId();
    Log(prefix + request.Error());
    Log(WithoutId(WithoutId(prefix + request.Body(), storedId), newId));
}

std::size_t APIManager::WallCount() const {
    return std::min({wallpostID.size(), imageURL.size(), postLike.size(), countLike.size()});
}

void APIManager::SetLoaderShown(bool shown, std::string_view why) const {
    Tullo* tullo = Tullo::instance.Get();
    if (!tullo || !tullo->Loader) {
        LogError("APIManager: " + std::string(why) + ": there is no Tullo with a Loader in the scene");
        return;
    }
    tullo->Loader->SetActive(shown);
}

void APIManager::LoadStopped(std::string_view why) const {
    if (const engine::SceneObject* wall = parent.Get(); wall && wall->activeInHierarchy()) return;
    SetLoaderShown(false, why);
}

void APIManager::ClearLists() {
    for (StringList* list : {&wallpostID, &imageURL, &postLike, &countLike, &clothID, &clothPrice, &clothStatus})
        list->clear();
}

// ---- start-up and the sync sequence ----------------------------------------------------

void APIManager::Start() {
    if (!instance) instance = this;
    Log("userID = " + MaskedId(StoredUserId()));
    RunSyncSequence();
}

void APIManager::Mydata() {
    Log("MYDATA");
    RunSyncSequence();
}

void APIManager::RunSyncSequence() {
    const std::uint64_t sequence = ++syncSequence_;
    // An empty id is no identity: ask for one even when an earlier request was made.
    if (prefs().HasKey("firsttime") && !StoredUserId().empty()) {
        GetData(sequence);
        return;
    }
    // One id at a time: a second request would issue the player a second identity. The id on its
    // way carries this newer sync on when it arrives.
    idWaiter_ = sequence;
    if (!idRequestInFlight_) GenerateID();
    prefs().SetString("firsttime", "1");
}

bool APIManager::IsSuperseded(std::uint64_t sequence, std::string_view endpoint) const {
    if (sequence == syncSequence_) return false;
    Log("APIManager: the \"" + std::string(endpoint) + "\" answer of an older sync is dropped; a newer sync has started");
    return true;
}

void APIManager::GenerateID() {
    engine::HttpClient* http = Http("generateId");
    if (!http) return;
    idRequestInFlight_ = true;
    // Each call issues a new id: never sent twice, even when a connection drops.
    StartCoroutine(GenerateUser(http->Get(EndpointUrl("generateId"), engine::Idempotent::No)));
}

engine::Routine APIManager::GenerateUser(RequestPtr request) {
    auto done = engine::WaitForRequest(request);
    co_await done;
    idRequestInFlight_ = false;
    // Read first, so that the logged answer shows the new id masked too.
    const std::optional<Json> answer = ParseAnswerObject(request->Body());
    const std::string id = answer ? MemberText(Member(*answer, "result"), "user_id") : std::string();
    LogAnswer(*request, id);
    BackendAnswered(*request);
    // An issued id is stored whichever sync asked for it: it is the player's only identity.
    if (!answer) {
        LogError("APIManager: the \"generateId\" answer is not a JSON object; no user id was stored");
        LoadStopped("the loading indicator cannot be hidden after \"generateId\" failed");
        co_return;
    }
    Log("response 1 = " + FlagJsonText(*answer));
    Log("response2 = " + MaskedId(id));
    // A stored identity is never replaced by nothing.
    if (!id.empty()) prefs().SetString("userID", id);
    if (!IsSuccess(*answer)) {
        LoadStopped("the loading indicator cannot be hidden after \"generateId\" was refused");
        co_return;
    }
    // The newest sync that waited for the id goes on, unless a newer one, which needed no id, has
    // started since and loads the wall itself.
    if (idWaiter_ != syncSequence_) {
        Log("APIManager: the new user id is stored; the newer sync that started meanwhile loads the wall");
        co_return;
    }
    GetData(idWaiter_);
}

void APIManager::GetData(std::uint64_t sequence) {
    const std::string id = StoredUserId();
    Log("userID = " + MaskedId(id));
    engine::HttpClient* http = Http("getWallPost");
    if (!http) return;
    StartCoroutine(GetdataEnumerator(http->PostForm(EndpointUrl("getWallPost"), {{"user_id", id}}), sequence));
}

engine::Routine APIManager::GetdataEnumerator(RequestPtr request, std::uint64_t sequence) {
    auto done = engine::WaitForRequest(request);
    co_await done;
    LogAnswer(*request);
    BackendAnswered(*request);
    if (IsSuperseded(sequence, "getWallPost")) co_return;
    // The answer replaces the wall lists: one sync's posts, never two copies.
    const ListField wall[] = {
        {"wall_post_id", &wallpostID}, {"post_image", &imageURL}, {"post_like", &postLike}, {"count_like", &countLike}};
    // A wall that cannot be read must not take the shop with it: the catalogue is loaded all the
    // same (and its answer hides the loading indicator), so the prices and purchases still work.
    if (!ReadListAnswer(request->Body(), wall))
        LogError("APIManager: the \"getWallPost\" answer is not a JSON object; the wall lists keep what they had, "
                 "and the catalogue is loaded all the same");
    GetClothes(sequence);
}

void APIManager::GetClothes(std::uint64_t sequence) {
    engine::HttpClient* http = Http("getClothes");
    if (!http) return;
    StartCoroutine(GetClothes1(http->Get(EndpointUrl("getClothes")), sequence));
}

engine::Routine APIManager::GetClothes1(RequestPtr request, std::uint64_t sequence) {
    auto done = engine::WaitForRequest(request);
    co_await done;
    LogAnswer(*request);
    BackendAnswered(*request);
    if (IsSuperseded(sequence, "getClothes")) co_return;
    // Hidden whatever the answer holds, so a failed catalogue load never leaves it spinning;
    // an opened wall still waiting for its first batch hides it itself.
    if (wallWaits_ == 0) SetLoaderShown(false, "the loading indicator cannot be hidden after \"getClothes\"");
    // The answer replaces the catalogue lists.
    const ListField catalogue[] = {{"cloth_id", &clothID}, {"price", &clothPrice}, {"status", &clothStatus}};
    const std::optional<std::string> flag = ReadListAnswer(request->Body(), catalogue);
    if (!flag) {
        LogError("APIManager: the \"getClothes\" answer is not a JSON object; the catalogue lists keep what they had");
        co_return;
    }
    Log("response 1 = " + *flag);
}

}  // namespace game
