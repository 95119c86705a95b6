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
    // "" when idle; otherwise what is still busy, for messages ("2 HTTP requests").
    std::string Busy() const {
        std::string busy;
        for (auto& s : sources_)
            if (std::size_t n = s.count(); n > 0) busy += (busy.empty() ? "" : ", ") + std::to_string(n) + " " + s.name;
        return busy;
    }

private:
    struct Source {
        std::string name;
        std::function<std::size_t()> count;
    };
    std::vector<Source> sources_;
};

}  // namespace engine
