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
#include "bench/render/draw_trace/draw_trace_recorder.h"
#include "engine/render/renderer.h"
#include "engine/runtime/engine_types.h"
#include "engine/runtime/net_setup.h"
#include "engine/store/prefs.h"
#include "src/backend/api_manager.h"
#include "src/game_types.h"
#include "src/share/screenshots.h"
#include "bench/game/game_bench_world.h"

namespace {

using bench::Backend;
using bench::GameWorld;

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
            bench::TraceFrame(g->renderer()).Save(tracePath);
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
