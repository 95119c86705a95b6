// What a screen costs while the player looks at it: the game world in a real window (run it
// under Xvfb, or on a desktop), on the real clock, taken by a script to one state, then run
// for a while as the main loop runs it (a frame every 1/60 s while anything moves or waits,
// otherwise asleep until the next delayed call or timed routine, as engine::IdleTicks says),
// with nothing touched. Prints the CPU time the whole process used (every thread), as a
// share of one core, and how many frames were drawn.
//
//   tullo_idle_bench STATE [SECONDS] [--draw-trace=FILE] [--full]
//                                        STATE: hints | living | dressup | wall; SECONDS: 10
//   --draw-trace=FILE  also writes a second of the state's frames as a draw trace (one frame in
//                      full, then 60 as the game draws them), before the idle run, for
//                      bare_sdl_idle (the same frames drawn and shown by plain SDL)
//   --full             every changed frame drawn in full (not only where it changed)
//
//   hints    a first start: the assembly screen with the tutorial's hint hand moving
//   living   the living character resting after the reveal (its idle animation)
//   dressup  the dress-up screen with the clothes panel open
//   wall     the community wall open with its 20 pictures
//
// Output: one line "STATE cpu_percent=P frames=N drawn=D in_part=I seconds=S" (I: of the
// frames drawn, those drawn only where they changed).

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "bench/game/game_bench_world.h"
#include "bench/game/process_cpu.h"
#include "bench/render/draw_trace/draw_trace_recorder.h"
#include "engine/runtime/frame_pacing.h"

namespace {

constexpr const char* kToHints = R"(frames 2
wait 1
)";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: tullo_idle_bench hints|living|dressup|wall [SECONDS]\n";
        return 2;
    }
    const std::string state = argv[1];
    double seconds = 10.0;
    std::string tracePath;
    bool full = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--draw-trace=", 0) == 0)
            tracePath = arg.substr(std::strlen("--draw-trace="));
        else if (arg == "--full")
            full = true;
        else
            seconds = std::stod(arg);
    }
    bench::GameWorldSetup setup;
    setup.width = 540;
    setup.height = 960;
    setup.headless = false;
    setup.realClock = true;
    setup.expectWall = state == "wall";
    if (state == "hints") {
        setup.returningPlayer = false;
        setup.script = kToHints;
    } else if (state == "living") {
        setup.script = bench::kToLiving;
    } else if (state == "dressup") {
        setup.script = bench::kToDressUp;
    } else if (state != "wall") {
        std::cerr << "tullo_idle_bench: unknown state '" << state << "'; use hints, living, dressup or wall\n";
        return 2;
    }
    try {
        const bench::Backend backend;
        bench::GameWorld g(backend, setup);
        engine::World& w = g.world();
        engine::Renderer& r = g.renderer();
        r.SetPartialRedraw(!full);
        using namespace std::chrono;
        constexpr auto kFrame = microseconds(16667);
        if (!tracePath.empty()) {
            // A second of the state as the game draws it, 60 frames a second.
            bench::TraceFrames(r, 60, [&] {
                w.Step();
                std::this_thread::sleep_for(kFrame);
            }).Save(tracePath);
        }
        const double cpu0 = bench::ProcessCpuSeconds();
        const auto t0 = steady_clock::now();
        const auto end = t0 + duration_cast<steady_clock::duration>(duration<double>(seconds));
        const auto drawn0 = r.framesDrawn(), inPart0 = r.framesDrawnInPart();
        long frames = 0;
        auto next = t0;
        while (steady_clock::now() < end) {
            const auto before = r.framesDrawn();
            w.Step();
            ++frames;
            next += kFrame;
            const auto now = steady_clock::now();
            if (next <= now) next = now;
            const std::int64_t idle = engine::IdleTicks(w, r.framesDrawn() != before, 1'000'000);
            const auto wake = idle <= 0 ? next : std::max(next, now + microseconds(idle));
            std::this_thread::sleep_until(std::min(wake, end));
            if (idle > 0) next = steady_clock::now();
        }
        const double wall = duration<double>(steady_clock::now() - t0).count();
        std::printf("%s cpu_percent=%.2f frames=%ld drawn=%lld in_part=%lld seconds=%.2f\n", state.c_str(),
                    100.0 * (bench::ProcessCpuSeconds() - cpu0) / wall, frames, static_cast<long long>(r.framesDrawn() - drawn0),
                    static_cast<long long>(r.framesDrawnInPart() - inPart0), wall);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tullo_idle_bench: " << e.what() << "\n";
        return 1;
    }
}
