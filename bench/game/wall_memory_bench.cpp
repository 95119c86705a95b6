// What the community wall costs in memory and time when its pictures are large: the game world
// (headless, at the window's default size of 540x960, the fixed clock) against a local backend whose wall holds 50 posts over
// ten pictures, taken by a script to the wall and then "more" eight times, 45 tiles in all.
// Prints the game's memory (the process's resident memory above what it held before the game
// was set up: the backend's files and the benchmark's own are left out), its peak on the road,
// what is left once the wall is closed, and the road's real time.
//
//   tullo_wall_memory_bench large|small
//
//   large  ten 4096 x 4096 PNG pictures (cartoon frames)
//   small  ten 256 x 256 ones, the anchor
//
// Output: one line "PICTURES tiles=N game_mb=M peak_mb=P closed_mb=C seconds=S".
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <malloc.h>
#include <unistd.h>

#include "bench/game/game_bench_world.h"

namespace {

constexpr int kPosts = 50;
constexpr int kPictures = 10;
constexpr int kMores = 8;

// Resident memory of this process, in MB.
double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Samples resident memory every 2 ms and keeps the highest.
class PeakSampler {
public:
    PeakSampler() : thread_([this] {
        while (!stop_) {
            const double now = ResidentMb();
            if (now > peak_) peak_ = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }) {}
    ~PeakSampler() {
        stop_ = true;
        thread_.join();
    }
    double Peak() const { return peak_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};

std::string Road() {
    std::string script = bench::kToDressUp + "click @Tullo.wallPostBtn\nwait 5.5\nuntil-idle 60\n";
    for (int i = 0; i < kMores; ++i) script += "call APIManager.TapToUpdate\nuntil-idle 60\nwait 0.5\n";
    return script + "until-idle 60\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "";
    if (which != "large" && which != "small") {
        std::cerr << "usage: tullo_wall_memory_bench large|small\n";
        return 2;
    }
    const int side = which == "large" ? 4096 : 256;
    std::vector<std::string> pictures;
    for (int i = 0; i < kPictures; ++i) {
        const std::vector<std::uint8_t> png = engine::EncodePng(engine::samples::MakeCartoonFrame(side, side - 8 * i));
        pictures.emplace_back(png.begin(), png.end());
    }
    const bench::Backend backend(kPosts, std::move(pictures));
    malloc_trim(0);  // the pictures made above, handed back before the game's memory is measured
    const double before = ResidentMb();

    bench::GameWorldSetup setup;
    setup.width = 540;
    setup.height = 960;
    setup.script = Road();
    setup.expectWall = false;
    double peak = 0, after = 0, closed = 0;
    std::size_t tiles = 0;
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    try {
        PeakSampler sampler;
        bench::GameWorld game(backend, setup);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        tiles = game.WallTiles();
        after = ResidentMb();
        // The wall closed with its BACK button, as a player leaves it.
        game.api();
        engine::automation::ScriptRunner back(game.world(), engine::automation::ParseScript("click /Canvas/Wall/Back\nframes 2\n", "back"),
                                             std::cout, std::cerr);
        if (back.Run() != 0) std::cerr << "tullo_wall_memory_bench: the wall's BACK button could not be pressed\n";
        malloc_trim(0);
        closed = ResidentMb();
        peak = sampler.Peak();
    } catch (const std::exception& e) {
        std::cerr << "tullo_wall_memory_bench: " << e.what() << "\n";
        return 1;
    }
    std::cout << which << " tiles=" << tiles << " game_mb=" << after - before << " peak_mb=" << peak - before
              << " closed_mb=" << closed - before << " seconds=" << seconds << "\n";
    return tiles == 5 + 5 * kMores ? 0 : 1;
}
