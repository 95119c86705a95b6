// Frame cost of the whole game scene, set up as the tullo executable sets it up headless
// (engine modules, networking, the game's services, assets/scenes/game.json) on the fixed
// 1/60 s clock. The backend address points at a closed local port, so requests fail at once
// and no frame waits on the network. The player is a returning one (the tutorial is done),
// so the start screen is still unless touched.
//
//   GameFrame/logic      the frame at 64x64: every behaviour, routine and draw list, next to
//                        nothing to paint (the scene's logic cost)
//   GameFrame/full       at 1080x1920 with every frame drawn in full (SetAlwaysRedraw)
//   GameFrame/unchanged  at 1080x1920 as the game runs it: a frame whose draw list equals
//                        the last one is not drawn again
//   GameFrame/capture    the same with a capture to file asked for in every frame
//
// Each benchmark times 10,000 frames one by one after 120 warm-up frames and reports the
// median frame in the counter median_ms (the benchmark's own time is the mean).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/activity.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/render/renderer.h"
#include "engine/runtime/engine_types.h"
#include "engine/runtime/net_setup.h"
#include "engine/store/prefs.h"
#include "src/game_types.h"

namespace {

class GameWorld {
public:
    GameWorld(int width, int height) : dataDir_(MakeDataDir()) {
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
        overrides.push_back({"APIManager", "Baseurl", engine::Json("http://127.0.0.1:9/tullo/api/")});
        overrides.push_back({"InternetCheck", "probeUrl", engine::Json("http://127.0.0.1:9/")});
        w.SetOverrides(std::move(overrides));
        const std::string scenes = std::string(TULLO_BENCH_ASSETS_DIR) + "/scenes/";
        w.SetSceneSource([scenes](const std::string& name) { return engine::ReadSceneFile(scenes + name + ".json"); });
        w.Provide(std::make_unique<engine::DataFolderPath>(engine::DataFolderPath{dataDir_}));
        w.SetPrefs(engine::Prefs::Open(dataDir_ / "prefs.sqlite3", [](const std::string&) {}));
        // A returning player: the first run's tutorial hints (which bob forever) are done, so
        // nothing on the start screen moves unless touched.
        w.prefs().SetInt("tutorial", 1);
        engine::SetUpNetworking(w);
        engine::SetUpEngineModules(w, engine::EngineSetup{true, std::to_string(width) + "x" + std::to_string(height)});
        game::SetUpGameServices(w);
        w.LoadSceneNow(engine::ReadSceneFile(scenes + "game.json"));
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

private:
    static std::filesystem::path MakeDataDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tullo-game-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("could not make a temporary data folder under " + pattern);
        return pattern;
    }

    std::filesystem::path dataDir_;
    engine::TypeRegistry types_;
    std::unique_ptr<engine::World> world_;
};

constexpr int kFrames = 10000;
constexpr int kWarmUp = 120;

void RunFrames(benchmark::State& state, GameWorld& g) {
    for (int i = 0; i < kWarmUp; ++i) g.world().Step();
    const auto drawnBefore = g.renderer().framesDrawn();
    std::vector<double> ms;
    ms.reserve(kFrames);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        g.world().Step();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["drawn_share"] =
        static_cast<double>(g.renderer().framesDrawn() - drawnBefore) / static_cast<double>(state.iterations());
}

void BM_GameFrameLogic(benchmark::State& state) {
    GameWorld g(64, 64);
    RunFrames(state, g);
}
BENCHMARK(BM_GameFrameLogic)->Name("GameFrame/logic")->Iterations(kFrames)->Unit(benchmark::kMillisecond);

void BM_GameFrameFull(benchmark::State& state) {
    GameWorld g(1080, 1920);
    g.renderer().SetAlwaysRedraw(true);
    RunFrames(state, g);
}
BENCHMARK(BM_GameFrameFull)->Name("GameFrame/full")->Iterations(kFrames / 10)->Unit(benchmark::kMillisecond);

void BM_GameFrameUnchanged(benchmark::State& state) {
    GameWorld g(1080, 1920);
    RunFrames(state, g);
}
BENCHMARK(BM_GameFrameUnchanged)->Name("GameFrame/unchanged")->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// A frame that asks for a screen capture to file, as the game runs it (unchanged frames not
// redrawn). The read back and the hand-over to the writer happen at the frame's end; encoding
// and writing run on the writer thread and are waited for outside the timing. The capture's
// main-thread stall is this median minus GameFrame/unchanged's.
void BM_CaptureStall(benchmark::State& state) {
    GameWorld g(1080, 1920);
    for (int i = 0; i < kWarmUp; ++i) g.world().Step();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("tullo-capture-bench-" + std::to_string(getpid()) + ".png");
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        g.renderer().CaptureScreenshotToFile(file.string());
        g.world().Step();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        state.PauseTiming();
        g.renderer().WaitForCaptures();
        state.ResumeTiming();
    }
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}
BENCHMARK(BM_CaptureStall)->Name("GameFrame/capture")->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
