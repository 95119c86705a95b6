#pragma once
// A world for tests: a fixed clock, an in-memory store, a quiet log that the test reads,
// and scenes given as JSON text.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/store/prefs.h"

namespace engine::test {

class TestWorld {
public:
    explicit TestWorld(std::function<void(TypeRegistry&)> registerTypes, double stepSeconds = 0.01,
                       std::uint64_t seed = 1);

    // Registers a scene under its "name" and returns that name.
    std::string AddScene(const std::string& json);
    void Load(const std::string& json) { world_->LoadSceneNow(AddScene(json)); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Step();
    }
    // Steps until the frame time reaches `seconds` (the first frame is at 0).
    void RunUntil(double seconds) {
        const std::int64_t target = SecondsToTicks(seconds);
        while (world_->time().frameCount == 0 || world_->time().ticks < target) world_->Step();
    }

    World& world() { return *world_; }
    Scene& scene() { return *world_->scene(); }
    SceneObject& Find(const std::string& path) {
        SceneObject* o = world_->scene()->Find(path);
        if (!o) throw std::runtime_error("test scene has no object " + path);
        return *o;
    }
    std::vector<std::string> LogTexts() const {
        std::vector<std::string> out;
        for (auto& l : world_->log().Lines()) out.push_back(l.text);
        return out;
    }
    std::vector<std::string> ErrorTexts() const {
        std::vector<std::string> out;
        for (auto& l : world_->log().Lines())
            if (l.level == LogLevel::Error) out.push_back(l.text);
        return out;
    }
    void ClearLog() { world_->log().Clear(); }

    // Steps frames until the HTTP client has nothing in flight (a real-time cap of 5 s, then a
    // test failure), plus one frame: a routine whose request finished in the last poll is
    // resumed only in the next frame.
    template <class HttpClient>
    void SettleRequests(HttpClient& http) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        Frames(1);
        while (http.InFlight() > 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "requests still in flight after 5 s";
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            Frames(1);
        }
        Frames(1);
    }

private:
    TypeRegistry types_;
    std::vector<std::pair<std::string, std::string>> scenes_;
    std::unique_ptr<World> world_;
};

}  // namespace engine::test
