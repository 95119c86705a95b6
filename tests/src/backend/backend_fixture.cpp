/*
 * Builds the world the backend tests run in and gives them ways to move it forward until network
 * traffic and picture decoding have died down. The constructor installs the services and the icon
 * loader, so a scene loaded later can find them. LoadScene then puts the scripted server's
 * addresses into the scene text. Answers and a stored identity belong before the first frames,
 * because start-up uses them. After that a test picks a stepping method by what it waits for:
 * requests and pictures, requests with few frames, game time, or one request's arrival.
 */
#include "tests/src/backend/backend_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/json.h"

namespace game::test {

namespace {

// @BASE@ and @PROBE@ are tokens that LoadScene replaces, so this text is not usable as it stands.
// The paths inside the fields must match the object names further down, and the tests look up the
// same paths.
const char* kScene = R"({ "name": "game", "objects": [
  { "name": "Main", "components": [ { "type": "Tullo", "enabled": false, "fields": {
      "Loader": "/Canvas/Loader", "animatedTullo": "/AnimatedTullo", "screenshotTaken": "/Canvas/Shot",
      "currentItemPurchase": 150, "amountToPay": 150 } } ] },
  { "name": "Api", "components": [ { "type": "APIManager", "fields": {
      "Baseurl": "@BASE@", "img": "/Template", "parent": "/Canvas/Wall",
      "myinput": "/Canvas/Panel/Input", "myCoupon": "/Canvas/Panel/Coupon", "mymessage": "/Canvas/Panel/Message",
      "finalPricetxt": "/Canvas/Panel/Final", "discountPricetxt": "/Canvas/Panel/Discount",
      "UIObj": ["/Canvas/Buttons", "/Canvas/Panel"] } } ] },
  { "name": "Net", "components": [ { "type": "InternetCheck", "fields": { "Nointernet": "/Canvas/Nointernet", "probeUrl": "@PROBE@" } } ] },
  { "name": "AnimatedTullo" },
  { "name": "Template", "position": [5, 5, 0], "scale": [2, 2, 2],
    "components": [ { "type": "LikeCheck", "fields": { "like1": "icons/like", "nolike1": "icons/nolike", "like_txt": "/Template/Count" } } ],
    "children": [
      { "name": "Picture", "components": [ { "type": "Image" } ] },
      { "name": "Frame" },
      { "name": "Icon", "components": [ { "type": "Image" } ] },
      { "name": "Count", "components": [ { "type": "Label", "fields": { "text": "0" } } ] } ] },
  { "name": "Canvas", "children": [
      { "name": "Loader", "active": false },
      { "name": "Shot", "active": false, "children": [
          { "name": "Text", "components": [ { "type": "Label", "fields": { "text": "Posted to the wall!" } } ] } ] },
      { "name": "Nointernet", "active": false },
      { "name": "Wall", "position": [100, 200, 0] },
      { "name": "Buttons" },
      { "name": "Panel", "children": [
          { "name": "Input", "components": [ { "type": "InputField" } ] },
          { "name": "Coupon", "components": [ { "type": "Label" } ] },
          { "name": "Message", "components": [ { "type": "Label" } ] },
          { "name": "Final", "components": [ { "type": "Label" } ] },
          { "name": "Discount", "components": [ { "type": "Label" } ] } ] } ] } ] })";

// The search resumes behind the inserted value, so a value that contains the token is not expanded
// again. The token must not be empty: an empty one matches at every position and the loop would
// not end.
void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

// Goes through the JSON writer, so the result carries its own quotes and a quote inside the text
// is escaped: a"b becomes "a\"b".
std::string Quoted(const std::string& s) { return engine::Json(s).dump(); }

}  // namespace

// The status has to stay the first member, because the client takes the first member as the
// success flag whatever its name. Likes and counts are written as JSON strings, not numbers. No
// posts gives an empty "result" array.
std::string WallAnswer(const std::vector<Post>& posts) {
    std::string body = R"({"status":"1","message":"ok","result":[)";
    for (std::size_t i = 0; i < posts.size(); ++i) {
        const Post& p = posts[i];
        if (i) body += ",";
        body += R"({"wall_post_id":)" + Quoted(p.id) + R"(,"post_image":)" + Quoted(p.image) + R"(,"post_like":)" +
                Quoted(p.like) + R"(,"count_like":)" + Quoted(p.count) + "}";
    }
    return body + "]}";
}

// Here the status flag and the prices are bare numbers, unlike the strings of WallAnswer, so both
// notations get read. A count of 2 gives c0 at 10 and c1 at 20; zero gives an empty list.
std::string ClothesAnswer(int count) {
    std::string body = R"({"status":1,"result":[)";
    for (int i = 0; i < count; ++i) {
        if (i) body += ",";
        body += R"({"cloth_id":"c)" + std::to_string(i) + R"(","price":)" + std::to_string(10 * (i + 1)) + R"(,"status":"1"})";
    }
    return body + "]}";
}

BackendTest::BackendTest() : w(RegisterTestTypes) {
    // This counter is static and outlives a test, so each test sets it again instead of inheriting
    // what the previous one left.
    APIManager::tapCounter = 5;
    engine::World& world = w.world();
    http = &world.Provide(std::make_unique<engine::HttpClient>());
    // Polling before the routines lets a routine that waits for an answer see it in the same frame
    // in which it is delivered.
    world.AddHook(engine::Phase::BeforeRoutines, [client = http] { client->Poll(); });
    decoding = &world.Provide(std::make_unique<engine::PictureDecoding>());
    // Provide hands back the interface type; the downcast holds because the object passed in is a
    // RecordingSprites.
    sprites = &static_cast<RecordingSprites&>(world.Provide<engine::SpriteFactory>(std::make_unique<RecordingSprites>()));
    likeIcon = std::make_shared<engine::Sprite>();
    noLikeIcon = std::make_shared<engine::Sprite>();
    // No file is read. Every request for a path gets the same shared sprite, so a test can tell
    // the icons apart by pointer. Any path other than icons/like yields noLikeIcon, a misspelt one
    // included.
    world.assets().RegisterLoader<engine::Sprite>([this](const std::filesystem::path&, const std::string& path) {
        return path == "icons/like" ? likeIcon : noLikeIcon;
    });
}

// Works on a copy of the scene text, because the server's address is known only at run time.
void BackendTest::LoadScene(const std::string& probeUrl) {
    std::string scene = kScene;
    ReplaceAll(scene, "@BASE@", server.Url(kApi));
    ReplaceAll(scene, "@PROBE@", probeUrl.empty() ? server.Url("/probe") : probeUrl);
    w.Load(scene);
}

// The generateId answer matters only when no identity is stored; such a player becomes "u-new".
void BackendTest::ScriptSync(const std::vector<Post>& posts, int items) {
    server.Answer("GET", "/tullo/api/generateId", JsonAnswer(R"({"status":"1","result":{"user_id":"u-new"}})"));
    server.Answer("POST", "/tullo/api/getWallPost", JsonAnswer(WallAnswer(posts)));
    server.Answer("GET", "/tullo/api/getClothes", JsonAnswer(ClothesAnswer(items)));
}

void BackendTest::StoreIdentity(const std::string& id) {
    w.world().prefs().SetString("firsttime", "1");
    w.world().prefs().SetString("userID", id);
}

void BackendTest::Settle() {
    // The requests, then the wall pictures their answers started decoding (which may start more requests).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A decoded picture can lead to new requests and an answer to new pictures, so both waits
    // repeat until a round ends with no request in flight. All rounds share the one deadline,
    // which is checked between calls to SettleRequests and does not interrupt one.
    do {
        w.SettleRequests(*http);
        while (decoding->Pending() > 0 && std::chrono::steady_clock::now() < deadline) {
            // Decoding takes real time while every frame advances game time; without the pause
            // this loop would race through far more frames.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            w.Frames(1);
        }
    } while (http->InFlight() > 0 && std::chrono::steady_clock::now() < deadline);
    // ADD_FAILURE marks the test as failed but returns normally, so the test body still runs on.
    if (decoding->Pending() > 0) ADD_FAILURE() << "wall pictures still being decoded after 10 s";
}

// Each round costs exactly one frame, and at least one is always stepped. A request whose answer
// starts a second one therefore takes two rounds and two frames. Unlike Settle, this does not wait
// for picture decoding.
void BackendTest::SettleFrameByFrame() {
    do {
        if (!http->WaitIdle(std::chrono::seconds(5))) ADD_FAILURE() << "requests still in flight after 5 s";
        w.Frames(1);
    } while (http->InFlight() > 0);
}

void BackendTest::RunFor(double seconds) { w.RunUntil(w.world().time().time() + seconds); }

// Looks at the recorded requests before stepping, so an earlier request to the same path returns
// true at once unless the server's record was cleared. A timeout records no failure; the caller
// has to check the result.
bool BackendTest::StepUntilRequested(std::string_view path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.RequestsTo(path).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        w.Frames(1);
    }
    return true;
}

// These accessors dereference the component directly, so they need the scene loaded first.
APIManager& BackendTest::api() { return *Obj("/Api").GetComponent<APIManager>(); }
InternetCheck& BackendTest::check() { return *Obj("/Net").GetComponent<InternetCheck>(); }

engine::Label& BackendTest::LabelAt(const std::string& path) { return *Obj(path).GetComponent<engine::Label>(); }

// Gives entries such as "GET /tullo/api/getClothes", in the order of the requests passed in.
std::vector<std::string> BackendTest::Paths(const std::vector<RecordedRequest>& requests) const {
    std::vector<std::string> paths;
    for (const auto& r : requests) paths.push_back(r.method + " " + r.path);
    return paths;
}

// rfind with position 0 can match only at the start of a line, which makes it a prefix test. A
// line that fits several prefixes is listed once, and the order is that of the log, not of the
// prefixes.
std::vector<std::string> BackendTest::LogsStartingWith(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& line : w.LogTexts())
        if (std::any_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return line.rfind(p, 0) == 0; })) out.push_back(line);
    return out;
}

bool BackendTest::LogHas(const std::string& substring) { return w.world().log().Contains(substring); }

// The pointers are borrowed from the wall container and hold only as long as those children exist.
std::vector<engine::SceneObject*> BackendTest::Tiles() {
    std::vector<engine::SceneObject*> tiles;
    for (auto& child : Obj("/Canvas/Wall").children()) tiles.push_back(child.get());
    return tiles;
}

}  // namespace game::test
