#pragma once
// The game world the whole-game benchmarks measure, set up as the tullo executable sets it up
// (engine modules, networking, the game's services, assets/scenes/game.json), against a local
// scripted backend (on 127.0.0.1) that answers the identity, a catalogue of 35 items and a
// wall of 20 posts with small PNG pictures. An automation script then takes the player to the
// state measured.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/automation/script.h"
#include "engine/automation/script_runner.h"
#include "engine/core/activity.h"
#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "engine/core/world.h"
#include "engine/media/picture_decode.h"
#include "engine/media/png_encode.h"
#include "engine/media/sample_pictures.h"
#include "engine/platform/data_folder.h"
#include "engine/render/renderer.h"
#include "engine/runtime/engine_types.h"
#include "engine/runtime/net_setup.h"
#include "engine/store/prefs.h"
#include "src/backend/api_manager.h"
#include "src/game_types.h"
#include "tests/support/scripted_http_server.h"

namespace bench {

using engine::test::ScriptedAnswer;

constexpr int kCatalogueItems = 35;
constexpr int kWallPosts = 20;
constexpr int kPictureSide = 256;  // the posted pictures: small PNGs


// The backend as the game sees it, on a free local port: the identity, the catalogue, the
// wall and its pictures, the connectivity probe, likes and posts.
class Backend {
public:
    // The wall of kWallPosts posts with small pictures.
    Backend() : Backend(kWallPosts, SmallPictures()) {}
    // A wall of `posts` posts whose pictures are `pictures` (PNG files), one after the other.
    Backend(int posts, std::vector<std::string> pictures) : posts_(posts) {
        server_.Answer("GET", "/tullo/api/generateId", Json(R"({"status":"1","result":{"user_id":"u-bench"}})"));
        server_.Answer("GET", "/tullo/api/getClothes", Json(Catalogue()));
        server_.Answer("POST", "/tullo/api/getWallPost", Json(Wall()));
        server_.Answer("POST", "/tullo/api/addWallPost", Json(R"({"status":"1","message":"posted"})"));
        server_.Answer("POST", "/tullo/api/wallPostlikeDislike", Json(R"({"status":"1","message":"ok"})"));
        server_.Answer("GET", "/probe", {.body = "ok", .contentType = "text/plain"});
        for (int i = 0; i < posts; ++i)
            server_.Answer("GET", PicturePath(i), {.body = pictures[static_cast<std::size_t>(i) % pictures.size()], .contentType = "image/png"});
    }
    // kWallPosts small cartoon pictures, each a little taller than the last.
    static std::vector<std::string> SmallPictures() {
        std::vector<std::string> pictures;
        for (int i = 0; i < kWallPosts; ++i) {
            const std::vector<std::uint8_t> png =
                engine::EncodePng(engine::samples::MakeCartoonFrame(kPictureSide, kPictureSide + 4 * i));
            pictures.emplace_back(png.begin(), png.end());
        }
        return pictures;
    }
    std::string ApiUrl() const { return server_.Url("/tullo/api/"); }
    // The picture of the last post to the wall, decoded; none when there is none.
    std::optional<engine::Picture> LastPostedPicture() const {
        const auto posts = server_.RequestsTo("/tullo/api/addWallPost");
        if (posts.empty() || posts.back().parts.size() < 2) return std::nullopt;
        return engine::DecodePicture(posts.back().parts[1].bytes);
    }
    std::string ProbeUrl() const { return server_.Url("/probe"); }

private:
    static ScriptedAnswer Json(std::string body) { return {.body = std::move(body)}; }
    static std::string PicturePath(int i) { return "/pictures/post" + std::to_string(i) + ".png"; }
    static std::string Catalogue() {
        std::string body = R"({"status":1,"result":[)";
        for (int i = 0; i < kCatalogueItems; ++i) {
            if (i) body += ",";
            body += R"({"cloth_id":"c)" + std::to_string(i) + R"(","price":)" + std::to_string(10 * (i % 5 + 1)) +
                    R"(,"status":")" + (i % 3 == 0 ? "1" : "0") + R"("})";
        }
        return body + "]}";
    }
    std::string Wall() const {
        std::string body = R"({"status":"1","message":"ok","result":[)";
        for (int i = 0; i < posts_; ++i) {
            if (i) body += ",";
            body += R"({"wall_post_id":"p)" + std::to_string(i) + R"(","post_image":")" + server_.Url(PicturePath(i)) +
                    R"(","post_like":")" + (i % 2 ? "1" : "0") + R"(","count_like":")" + std::to_string(3 * i) + R"("})";
        }
        return body + "]}";
    }

    int posts_;
    engine::test::ScriptedHttpServer server_;
};

// The player's road, in parts: the jump to the living character (the reveal's second half),
// then the clothes panel, then the wall button and "more" until 20 tiles are shown.
inline const std::string kToLiving = "frames 2\nuntil-idle 10\ncall Tullo.ToChangeTullo\nwait 4\n";
inline const std::string kToDressUp = kToLiving + "click @Tullo.clothesBtn\nuntil-idle 10\nwait 1\n";
inline const std::string kToTheWall = kToDressUp + R"(click @Tullo.wallPostBtn
wait 5.5
until-idle 10
wait 0.5
until-idle 10
call APIManager.TapToUpdate
until-idle 10
wait 0.5
call APIManager.TapToUpdate
until-idle 10
wait 0.5
call APIManager.TapToUpdate
until-idle 10
wait 3
until-idle 10
)";

// How the world is set up: the frame's size, headless or in a window, the fixed 1/60 s clock
// or the real one, a returning player (tutorial done, an identity) or a first start, and the
// script that takes the player to the state measured.
struct GameWorldSetup {
    int width = 1080, height = 1920;
    bool headless = true;
    bool realClock = false;
    bool returningPlayer = true;
    std::string script = kToTheWall;
    // Check after the script that the catalogue and the wall are full (kToTheWall reaches it).
    bool expectWall = true;
};

class GameWorld {
public:
    GameWorld(const Backend& backend, int width, int height) : GameWorld(backend, GameWorldSetup{width, height}) {}
    GameWorld(const Backend& backend, const GameWorldSetup& setup) : dataDir_(MakeDataDir()) {
        engine::RegisterEngineTypes(types_);
        game::RegisterGameTypes(types_);
        engine::World::Options o;
        o.clock = setup.realClock ? engine::Clock::Real() : engine::Clock::Fixed(1.0 / 60.0);
        o.seed = 1;
        o.log.toStderr = false;
        o.assetsRoot = TULLO_BENCH_ASSETS_DIR;
        world_ = std::make_unique<engine::World>(types_, o);
        engine::World& w = *world_;
        w.Provide(std::make_unique<engine::Activity>());
        std::vector<engine::FieldOverride> overrides;
        overrides.push_back({"APIManager", "Baseurl", engine::Json(backend.ApiUrl())});
        overrides.push_back({"InternetCheck", "probeUrl", engine::Json(backend.ProbeUrl())});
        w.SetOverrides(std::move(overrides));
        const std::string scenes = std::string(TULLO_BENCH_ASSETS_DIR) + "/scenes/";
        w.SetSceneSource([scenes](const std::string& name) { return engine::ReadSceneFile(scenes + name + ".json"); });
        w.Provide(std::make_unique<engine::DataFolderPath>(engine::DataFolderPath{dataDir_}));
        engine::SetUpPrefs(w, engine::Prefs::Open(dataDir_ / "prefs.sqlite3", [](const std::string&) {}));
        if (setup.returningPlayer) {
            // A returning player with an identity: the first run's tutorial hints are done, and
            // start-up syncs the wall and the catalogue at once.
            w.prefs().SetInt("tutorial", 1);
            w.prefs().SetString("firsttime", "1");
            w.prefs().SetString("userID", "u-bench");
        }
        engine::SetUpNetworking(w);
        engine::SetUpEngineModules(w, engine::EngineSetup{setup.headless, std::to_string(setup.width) + "x" + std::to_string(setup.height), {}, {}});
        game::SetUpGameServices(w);
        w.LoadSceneNow(engine::ReadSceneFile(scenes + "game.json"));
        RunScript(setup.script, setup.expectWall);
    }
    ~GameWorld() {
        world_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dataDir_, ignored);
    }
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    engine::World& world() { return *world_; }
    engine::Renderer& renderer() { return world_->Get<engine::Renderer>(); }
    game::APIManager& api() {
        game::APIManager* api = game::APIManager::instance.Get();
        if (!api) throw std::runtime_error("the scene has no APIManager");
        return *api;
    }
    std::size_t WallTiles() {
        engine::SceneObject* wall = api().parent.Get();
        return wall ? wall->children().size() : 0;
    }
    // Runs frames until nothing is in flight or being written (a cap of 10 s of real time).
    void Settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!world_->Get<engine::Activity>().Busy().empty() && std::chrono::steady_clock::now() < deadline) {
            world_->Step();
            usleep(200);
        }
    }

private:
    void RunScript(const std::string& script, bool expectWall) {
        // Class-wide: the next "more" starts after the first batch, as in a fresh process.
        game::APIManager::tapCounter = 5;
        std::ostringstream out, err;
        engine::automation::ScriptRunner runner(*world_, engine::automation::ParseScript(script, "to-the-state"), out, err);
        if (runner.Run() != 0) throw std::runtime_error("could not reach the state measured: " + err.str());
        if (expectWall && (api().clothID.size() != kCatalogueItems || WallTiles() != kWallPosts))
            throw std::runtime_error("the dress-up screen shows " + std::to_string(api().clothID.size()) + " catalogue items and " +
                                     std::to_string(WallTiles()) + " wall tiles, not " + std::to_string(kCatalogueItems) +
                                     " and " + std::to_string(kWallPosts));
    }
    static std::filesystem::path MakeDataDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tullo-game-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("could not make a temporary data folder under " + pattern);
        return pattern;
    }

    std::filesystem::path dataDir_;
    engine::TypeRegistry types_;
    std::unique_ptr<engine::World> world_;
};

}  // namespace bench
