#pragma once
// A test world for the backend client: a scene with the main screen's objects the client
// touches, an APIManager pointed at a scripted server on 127.0.0.1, an InternetCheck, and a
// wall tile template; a real HttpClient polled once a frame and a recording sprite factory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/media/picture.h"
#include "engine/media/picture_decode_job.h"
#include "engine/media/png_encode.h"
#include "engine/net/http_client.h"
#include "engine/render/sprite_factory.h"
#include "engine/store/prefs.h"
#include "engine/widgets/image.h"
#include "engine/widgets/input_field.h"
#include "engine/widgets/label.h"
#include "engine/widgets/widget_types.h"
#include "src/app/tullo.h"
#include "src/backend/api_manager.h"
#include "src/backend/backend_types.h"
#include "src/backend/internet_check.h"
#include "src/backend/like_check.h"
#include "tests/harness/test_world.h"
#include "tests/support/refusing_port.h"
#include "tests/support/scripted_http_server.h"

namespace game::test {

using engine::test::RecordedRequest;
using engine::test::RefusingPort;
using engine::test::ScriptedAnswer;
using engine::test::ScriptedHttpServer;
using engine::test::TestWorld;

inline constexpr const char* kApi = "/tullo/api/";

// Sprites that remember the picture they were made from.
class RecordingSprites : public engine::SpriteFactory {
public:
    std::shared_ptr<engine::Sprite> FromPicture(const engine::Picture& picture, engine::Vec2 pivot, float pixelsPerUnit) override {
        auto s = std::make_shared<engine::Sprite>();
        s->width = static_cast<float>(picture.Width());
        s->height = static_cast<float>(picture.Height());
        s->pivot = pivot;
        s->pixelsPerUnit = pixelsPerUnit;
        return s;
    }
    std::shared_ptr<engine::Sprite> Placeholder() override { return FromPicture(engine::Picture(4, 4), {0.5f, 0.5f}, 1.0f); }
};

inline void RegisterTestTypes(engine::TypeRegistry& types) {
    engine::RegisterWidgetTypes(types);
    types.Register<game::Tullo>();
    RegisterBackendTypes(types);
}

// A PNG of a plain picture of the given size.
inline std::string PngOfSize(int width, int height) {
    const std::vector<std::uint8_t> png = engine::EncodePng(engine::Picture(width, height, engine::Pixel{10, 200, 30, 255}));
    return {png.begin(), png.end()};
}

inline ScriptedAnswer JsonAnswer(std::string body, int status = 200) {
    ScriptedAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

inline ScriptedAnswer Png(int width, int height, std::chrono::milliseconds delay = {}) {
    ScriptedAnswer a;
    a.body = PngOfSize(width, height);
    a.contentType = "image/png";
    a.delay = delay;
    return a;
}

// One post of a "getWallPost" answer.
struct Post {
    std::string id, image, like, count;
};

std::string WallAnswer(const std::vector<Post>& posts);
// A "getClothes" answer with `count` items: cloth_id "c<i>", price 10 * (i + 1), status "1".
std::string ClothesAnswer(int count);

class BackendTest : public ::testing::Test {
protected:
    BackendTest();

    // The scene; every backend address is under the scripted server, the probe at `probeUrl`
    // (default: the scripted server's /probe).
    void LoadScene(const std::string& probeUrl = "");
    // Scripts the sync answers: an id, a wall of `posts`, a catalogue of `items`.
    void ScriptSync(const std::vector<Post>& posts = {}, int items = 3);
    // A stored identity, so start-up goes straight to the wall.
    void StoreIdentity(const std::string& id);

    // Steps frames, letting answers arrive, until no request is in flight (capped in real time).
    void Settle();
    // The same, while game time barely moves: waits in real time for the answers, then steps
    // one frame for the routines that wait on them, until nothing is in flight.
    void SettleFrameByFrame();
    // Runs the game for `seconds` of game time without waiting for the network.
    void RunFor(double seconds);
    // Steps frames until the scripted server has received a request to `path` (true), or 5 s
    // of real time have passed (false). Sent is not received: the server may see later requests
    // first.
    bool StepUntilRequested(std::string_view path);

    APIManager& api();
    InternetCheck& check();
    engine::SceneObject& Obj(const std::string& path) { return w.Find(path); }
    engine::Label& LabelAt(const std::string& path);
    std::vector<std::string> Paths(const std::vector<RecordedRequest>& requests) const;
    // Log lines with any of the given prefixes, in order.
    std::vector<std::string> LogsStartingWith(std::initializer_list<const char*> prefixes) const;
    bool LogHas(const std::string& substring);
    // The wall container's tiles, in order.
    std::vector<engine::SceneObject*> Tiles();

    ScriptedHttpServer server;  // declared first: outlives the client's connections
    TestWorld w;
    engine::HttpClient* http = nullptr;
    engine::PictureDecoding* decoding = nullptr;
    RecordingSprites* sprites = nullptr;
    std::shared_ptr<engine::Sprite> likeIcon, noLikeIcon;
};

}  // namespace game::test
