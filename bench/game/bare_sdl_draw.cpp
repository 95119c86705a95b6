// The floor for a drawn game frame: plain SDL replaying a game frame from a draw trace
// (written by tullo_game_bench --draw-trace=FILE) through bench::DrawTracePlayer, which makes
// nothing but SDL calls: the same textures, made from the same pixels in the same formats,
// copied at the same rectangles with the same blend modes, tints, rotations and flips, through
// the same software renderer into a target texture of the same size, headless. Each frame is
// drawn in full and flushed, as the game draws a changed frame.
//
//   bare_sdl_draw --trace=FILE [benchmark flags]
//
// BareSdl/replay times 600 frames one by one after 60 warm-up frames; the counter median_ms is
// the median frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/render/draw_trace/draw_trace_player.h"

namespace {

void BM_Replay(benchmark::State& state, const std::string& tracePath) {
    std::unique_ptr<bench::DrawTracePlayer> player;
    try {
        player = std::make_unique<bench::DrawTracePlayer>(bench::DrawTrace::Load(tracePath));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (int i = 0; i < 60; ++i) player->Draw();
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        player->Draw();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["textures"] = static_cast<double>(player->trace().textures.size());
    state.counters["steps"] = static_cast<double>(player->trace().ops.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::string tracePath;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        constexpr const char* kTrace = "--trace=";
        if (std::strncmp(argv[i], kTrace, std::strlen(kTrace)) == 0)
            tracePath = argv[i] + std::strlen(kTrace);
        else
            args.push_back(argv[i]);
    }
    if (tracePath.empty()) {
        std::fprintf(stderr, "bare_sdl_draw: give the draw trace to replay: --trace=FILE (tullo_game_bench --draw-trace=FILE writes one)\n");
        return 2;
    }
    benchmark::RegisterBenchmark("BareSdl/replay", BM_Replay, tracePath)->Iterations(600)->Unit(benchmark::kMillisecond);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
