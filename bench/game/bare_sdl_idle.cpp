// The floor for a screen where something small moves: plain SDL in a real window (run it under
// Xvfb, as bench/run does, with the software renderer drawing into the window surface),
// replaying the frames of that screen from a draw trace (tullo_idle_bench STATE
// --draw-trace=FILE: a second of frames as the game drew them, each drawn again only in the
// rectangles that changed) and showing each as the game did (only those rectangles copied into
// the window and sent to the screen), 60 times a second, the second played again and again.
// Prints the CPU time of the whole process as a share of one core.
//
//   bare_sdl_idle TRACE [SECONDS]
//
// Output: one line "bare cpu_percent=P frames=N seconds=S".
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "bench/game/process_cpu.h"
#include "bench/render/draw_trace/draw_trace_player.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bare_sdl_idle TRACE [SECONDS]\n";
        return 2;
    }
    const double seconds = argc > 2 ? std::stod(argv[2]) : 10.0;
    try {
        bench::DrawTracePlayer player(bench::DrawTrace::Load(argv[1]), true);
        player.PlayNextFrame();  // the first frame, in full: what the others are drawn over
        using namespace std::chrono;
        constexpr auto kFrame = microseconds(16667);
        const double cpu0 = bench::ProcessCpuSeconds();
        const auto t0 = steady_clock::now();
        const auto end = t0 + duration_cast<steady_clock::duration>(duration<double>(seconds));
        long frames = 0;
        auto next = t0;
        while (steady_clock::now() < end) {
            SDL_PumpEvents();  // as the game's input module does once a frame
            player.PlayNextFrame();
            ++frames;
            next += kFrame;
            if (next < steady_clock::now()) next = steady_clock::now();
            std::this_thread::sleep_until(next);
        }
        const double wall = duration<double>(steady_clock::now() - t0).count();
        std::printf("bare cpu_percent=%.2f frames=%ld seconds=%.2f\n", 100.0 * (bench::ProcessCpuSeconds() - cpu0) / wall, frames, wall);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "bare_sdl_idle: " << e.what() << "\n";
        return 1;
    }
}
