// Frame cost of the whole game scene, set up as the tullo executable sets it up headless
// (engine modules, networking, the game's services, assets/scenes/game.json) on the fixed
// 1/60 s clock, in the state a player reaches on the dress-up screen: a local scripted backend
// (on 127.0.0.1) answers the catalogue with 35 items and the wall with 20 posts, each with a
// small PNG picture; the player, a returning one, goes to the dress-up screen, opens the
// clothes panel, then opens the wall and taps "more" until it shows 20 tiles. The benchmarks
// then time frames in that state, with nothing touched.
//
//   GameFrame/logic         the frame at 64x64: every behaviour, routine and draw list, next to
//                           nothing to paint (the scene's logic cost)
//   GameFrame/full          at 1080x1920 with every frame drawn in full (SetAlwaysRedraw)
//   GameFrame/unchanged     at 1080x1920 as the game runs it: a frame whose draw list equals
//                           the last one is not drawn again
//   GameFrame/capture       the same with a capture to file asked for in every frame
//   GameFrame/wallcapture   a capture posted to the wall as the post button does it (the
//                           screenshot component hides the overlays, reads the next frame, and
//                           the backend client encodes and uploads it a second later): what
//                           the press frame and the upload frame cost beyond a frame without
//
// logic, full and unchanged time frames one by one after 120 warm-up frames and report the
// median frame in the counter median_ms (the benchmark's own time is the mean).
//
//   tullo_game_bench [--draw-trace=FILE] [--frame-png=FILE] [benchmark flags]
//
// With --draw-trace, GameFrame/full also writes one of its frames as a draw trace (every SDL
// drawing call with the pixels of every texture), which bare_sdl_draw replays; with
// --frame-png, the frame itself as a picture (to see the state measured).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/automation/script.h"
#include "engine/automation/script_runner.h"
#include "engine/core/activity.h"
#include "engine/core/world.h"
#include "engine/media/picture_decode.h"
#include "engine/media/png_encode.h"
#include "engine/media/png_encode_job.h"
#include "engine/media/sample_pictures.h"
#include "engine/platform/data_folder.h"
#include "engine/render/renderer.h"
#include "engine/runtime/engine_types.h"
#include "engine/runtime/net_setup.h"
#include "engine/store/prefs.h"
#include "src/backend/api_manager.h"
#include "src/game_types.h"
#include "src/share/screenshots.h"
#include "tests/support/scripted_http_server.h"

namespace {

using engine::test::ScriptedAnswer;

constexpr int kCatalogueItems = 35;
constexpr int kWallPosts = 20;
constexpr int kPictureSide = 256;  // the posted pictures: small PNGs


// The backend as the game sees it, on a free local port: the identity, the catalogue, the
// wall and its pictures, the connectivity probe, likes and posts.
class Backend {
public:
    Backend() {
        server_.Answer("GET", "/tullo/api/generateId", Json(R"({"status":"1","result":{"user_id":"u-bench"}})"));
        server_.Answer("GET", "/tullo/api/getClothes", Json(Catalogue()));
        server_.Answer("POST", "/tullo/api/getWallPost", Json(Wall()));
        server_.Answer("POST", "/tullo/api/addWallPost", Json(R"({"status":"1","message":"posted"})"));
        server_.Answer("POST", "/tullo/api/wallPostlikeDislike", Json(R"({"status":"1","message":"ok"})"));
        server_.Answer("GET", "/probe", {.body = "ok", .contentType = "text/plain"});
        for (int i = 0; i < kWallPosts; ++i) {
            const std::vector<std::uint8_t> png =
                engine::EncodePng(engine::samples::MakeCartoonFrame(kPictureSide, kPictureSide + 4 * i));
            server_.Answer("GET", PicturePath(i), {.body = std::string(png.begin(), png.end()), .contentType = "image/png"});
        }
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
        for (int i = 0; i < kWallPosts; ++i) {
            if (i) body += ",";
            body += R"({"wall_post_id":"p)" + std::to_string(i) + R"(","post_image":")" + server_.Url(PicturePath(i)) +
                    R"(","post_like":")" + (i % 2 ? "1" : "0") + R"(","count_like":")" + std::to_string(3 * i) + R"("})";
        }
        return body + "]}";
    }

    engine::test::ScriptedHttpServer server_;
};

// The way a player gets to the dress-up screen with the wall open: the jump to the living
// character, the clothes panel, then the wall button and "more" until 20 tiles are shown.
const char* kToTheWall = R"(frames 2
until-idle 10
call Tullo.ToChangeTullo
wait 4
click @Tullo.clothesBtn
until-idle 10
wait 1
click @Tullo.wallPostBtn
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

class GameWorld {
public:
    GameWorld(const Backend& backend, int width, int height) : dataDir_(MakeDataDir()) {
        engine::RegisterEngineTypes(types_);
        game::RegisterGameTypes(types_);
        engine::World::Options o;
        o.clock = engine::Clock::Fixed(1.0 / 60.0);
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
        // A returning player with an identity: the first run's tutorial hints are done, and
        // start-up syncs the wall and the catalogue at once.
        w.prefs().SetInt("tutorial", 1);
        w.prefs().SetString("firsttime", "1");
        w.prefs().SetString("userID", "u-bench");
        engine::SetUpNetworking(w);
        engine::SetUpEngineModules(w, engine::EngineSetup{true, std::to_string(width) + "x" + std::to_string(height), "bench"});
        game::SetUpGameServices(w);
        w.LoadSceneNow(engine::ReadSceneFile(scenes + "game.json"));
        ToTheWall();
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
    void ToTheWall() {
        // Class-wide: the next "more" starts after the first batch, as in a fresh process.
        game::APIManager::tapCounter = 5;
        std::ostringstream out, err;
        engine::automation::ScriptRunner runner(*world_, engine::automation::ParseScript(kToTheWall, "to-the-wall"), out, err);
        if (runner.Run() != 0) throw std::runtime_error("could not reach the wall: " + err.str());
        if (api().clothID.size() != kCatalogueItems || WallTiles() != kWallPosts)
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

const Backend& TheBackend() {
    static const Backend backend;
    return backend;
}

// Builds the world in the benchmark's state, or marks the benchmark failed with the reason.
std::unique_ptr<GameWorld> MakeWorld(benchmark::State& state, int width, int height) {
    try {
        return std::make_unique<GameWorld>(TheBackend(), width, height);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

constexpr int kFrames = 10000;
constexpr int kRenderedFrames = 600;
constexpr int kWarmUp = 120;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void RunFrames(benchmark::State& state, GameWorld& g) {
    for (int i = 0; i < kWarmUp; ++i) g.world().Step();
    const auto drawnBefore = g.renderer().framesDrawn();
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        g.world().Step();
        ms.push_back(Ms(std::chrono::steady_clock::now() - t0));
    }
    state.counters["median_ms"] = Median(std::move(ms));
    state.counters["drawn_share"] =
        static_cast<double>(g.renderer().framesDrawn() - drawnBefore) / static_cast<double>(state.iterations());
    state.counters["wall_tiles"] = static_cast<double>(g.WallTiles());
    state.counters["draw_items"] = static_cast<double>(g.renderer().lastDrawList().size());
}

void BM_GameFrameLogic(benchmark::State& state) {
    auto g = MakeWorld(state, 64, 64);
    if (g) RunFrames(state, *g);
}
BENCHMARK(BM_GameFrameLogic)->Name("GameFrame/logic")->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// Registered from main with the command line's --draw-trace and --frame-png (either may be "").
void BM_GameFrameFull(benchmark::State& state, const std::string& tracePath, const std::string& pngPath) {
    auto g = MakeWorld(state, 1080, 1920);
    if (!g) return;
    g->renderer().SetAlwaysRedraw(true);
    RunFrames(state, *g);
    if (!tracePath.empty()) {
        try {
            g->renderer().TraceFrame().Save(tracePath);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
    std::string error;
    if (!pngPath.empty() && !g->renderer().SaveFrameNow(pngPath, error)) state.SkipWithError(error.c_str());
}

void BM_GameFrameUnchanged(benchmark::State& state) {
    auto g = MakeWorld(state, 1080, 1920);
    if (g) RunFrames(state, *g);
}
BENCHMARK(BM_GameFrameUnchanged)->Name("GameFrame/unchanged")->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// A frame that asks for a screen capture to file, as the game runs it (unchanged frames not
// redrawn). The read back and the hand-over to the writer happen at the frame's end; encoding
// and writing run on the writer thread and are waited for outside the timing. The capture's
// main-thread stall is this median minus GameFrame/unchanged's.
void BM_CaptureStall(benchmark::State& state) {
    auto g = MakeWorld(state, 1080, 1920);
    if (!g) return;
    for (int i = 0; i < kWarmUp; ++i) g->world().Step();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("tullo-capture-bench-" + std::to_string(getpid()) + ".png");
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        g->renderer().CaptureScreenshotToFile(file.string());
        g->world().Step();
        ms.push_back(Ms(std::chrono::steady_clock::now() - t0));
        state.PauseTiming();
        g->renderer().WaitForCaptures();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = Median(std::move(ms));
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}
BENCHMARK(BM_CaptureStall)->Name("GameFrame/capture")->Iterations(60)->Unit(benchmark::kMillisecond);

// A capture posted to the wall, as the post button runs it (Test.Screenshot): the frame of the
// press hides the overlays (so it is drawn anew) and reads the frame back at its end; a second
// later the backend client encodes the capture and posts it. Each round times a frame drawn
// anew with the overlays hidden and nothing else to do (the press frame's floor), then every
// frame from the press until the post is sent. The counters are medians over the rounds:
//   press_frame_ms, drawn_frame_ms    the press frame, and that frame without the capture
//   upload_frame_ms, frames_between_ms the frame that sends the post, and the frames between
//   capture_steps_ms                  the main-thread work the press frame does beyond drawing,
//                                     timed on its own right after a drawn frame: the frame
//                                     read back and handed over, shared, its encoding started
//   median_ms                         the main-thread stall: the larger of capture_steps and
//                                     upload - between
// press - drawn is the same stall seen as a difference of two whole frames; the frames' own
// noise (a full redraw varies by milliseconds on a busy machine) swamps it, hence the direct
// timing.
// The round then runs until the post is answered and the overlays and the confirmation are
// back to how they were (not timed).
void BM_WallCaptureStall(benchmark::State& state) {
    auto g = MakeWorld(state, 1080, 1920);
    if (!g) return;
    game::Test* shots = nullptr;
    g->world().scene()->Visit([&](engine::SceneObject& o) {
        if (!shots) shots = o.GetComponent<game::Test>();
    });
    if (!shots) {
        state.SkipWithError("the scene has no Test (screenshot) component");
        return;
    }
    for (int i = 0; i < kWarmUp; ++i) g->world().Step();
    std::vector<double> stall, press, drawn, upload, between, steps;
    std::vector<engine::SceneObject*> overlays;
    for (const auto& overlay : g->api().UIObj)
        if (engine::SceneObject* o = overlay.Get()) overlays.push_back(o);
    for (auto _ : state) {
        // The press frame's floor: the same frame (the overlays hidden) drawn without a capture.
        state.PauseTiming();
        for (engine::SceneObject* o : overlays) o->SetActive(false);
        auto f0 = std::chrono::steady_clock::now();
        g->world().Step();
        drawn.push_back(Ms(std::chrono::steady_clock::now() - f0));
        {
            // The press frame's own steps after drawing, as the screenshot and the backend
            // client run them (the job's thread encodes meanwhile; waited for outside the timing).
            f0 = std::chrono::steady_clock::now();
            auto capture = std::make_shared<const engine::Picture>(g->renderer().TakeFrame());
            engine::PngEncodeJob job(capture);
            steps.push_back(Ms(std::chrono::steady_clock::now() - f0));
        }
        for (engine::SceneObject* o : overlays) o->SetActive(true);
        for (int i = 0; i < 3; ++i) g->world().Step();
        state.ResumeTiming();
        std::vector<double> frames;
        f0 = std::chrono::steady_clock::now();
        shots->Screenshot();
        g->world().Step();
        frames.push_back(Ms(std::chrono::steady_clock::now() - f0));
        // Until the upload is in flight: about a second of frames, paced in real time as the
        // main loop paces them (work handed to other threads has that second, as in the game).
        for (int i = 0; i < 120 && g->world().Get<engine::Activity>().Busy().empty(); ++i) {
            std::this_thread::sleep_until(f0 + std::chrono::microseconds(16667));
            f0 = std::chrono::steady_clock::now();
            g->world().Step();
            frames.push_back(Ms(std::chrono::steady_clock::now() - f0));
        }
        state.PauseTiming();
        press.push_back(frames.front());
        upload.push_back(frames.back());
        between.push_back(Median(std::vector<double>(frames.begin() + 1, frames.end() - 1)));
        stall.push_back(std::max(steps.back(), upload.back() - between.back()));
        g->Settle();
        for (int i = 0; i < 3 * 60; ++i) g->world().Step();  // overlays back, confirmation gone
        g->Settle();
        state.ResumeTiming();
    }
    // What was posted must be the frame: a failed read would post a blank picture, cheaply.
    const std::optional<engine::Picture> posted = TheBackend().LastPostedPicture();
    if (!posted || posted->Width() != 1080 || posted->Height() != 1920 || posted->At(540, 960).a != 255) {
        state.SkipWithError("the wall did not receive the captured frame");
        return;
    }
    state.counters["median_ms"] = Median(stall);
    state.counters["capture_steps_ms"] = Median(steps);
    state.counters["press_frame_ms"] = Median(press);
    state.counters["drawn_frame_ms"] = Median(drawn);
    state.counters["upload_frame_ms"] = Median(upload);
    state.counters["frames_between_ms"] = Median(between);
}
BENCHMARK(BM_WallCaptureStall)->Name("GameFrame/wallcapture")->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string tracePath, pngPath;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        constexpr const char* kTrace = "--draw-trace=";
        constexpr const char* kPng = "--frame-png=";
        if (std::strncmp(argv[i], kTrace, std::strlen(kTrace)) == 0)
            tracePath = argv[i] + std::strlen(kTrace);
        else if (std::strncmp(argv[i], kPng, std::strlen(kPng)) == 0)
            pngPath = argv[i] + std::strlen(kPng);
        else
            args.push_back(argv[i]);
    }
    benchmark::RegisterBenchmark("GameFrame/full", BM_GameFrameFull, tracePath, pngPath)
        ->Iterations(kRenderedFrames)
        ->Unit(benchmark::kMillisecond);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
