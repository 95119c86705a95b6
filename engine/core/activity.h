#pragma once
// Work in progress that outlives a frame (HTTP requests, files being written), so that
// scripts and tests can wait until the game is idle. Modules add a counting source.
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Activity {
public:
    void AddSource(std::string name, std::function<std::size_t()> count) { sources_.push_back({std::move(name), std::move(count)}); }
    // Work that other threads finish by themselves while no frame runs (art rasterised on
    // worker threads): a script in lockstep waits for it before every frame, so each frame
    // finds the same work done on every run.
    void AddBackgroundSource(std::string name, std::function<std::size_t()> count) {
        background_.push_back({std::move(name), std::move(count)});
    }
    // "" when no background work is left; otherwise what is still running.
    std::string BackgroundBusy() const { return Describe(background_); }
    // "" when idle; otherwise what is still busy, for messages ("2 HTTP requests").
    std::string Busy() const { return Describe(sources_); }

private:
    struct Source {
        std::string name;
        std::function<std::size_t()> count;
    };
    static std::string Describe(const std::vector<Source>& sources) {
        std::string busy;
        for (auto& s : sources)
            if (std::size_t n = s.count(); n > 0) busy += (busy.empty() ? "" : ", ") + std::to_string(n) + " " + s.name;
        return busy;
    }
    std::vector<Source> sources_;
    std::vector<Source> background_;
};

}  // namespace engine
