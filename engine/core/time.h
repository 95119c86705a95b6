#pragma once
// Frame time, kept in whole microseconds so that fixed steps add up exactly.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

namespace engine {

inline constexpr std::int64_t kTicksPerSecond = 1'000'000;
// The most the real clock adds in one frame, so that a stall (a debugger, a slow disk) does not
// make every timer fire at once. The main loop keeps its timed sleeps well inside it.
inline constexpr std::int64_t kLongestRealStepTicks = kTicksPerSecond / 3;

// Seconds to ticks, rounded up, so that waiting n steps of a rounded step never ends early.
inline std::int64_t SecondsToTicks(double seconds) {
    const double t = seconds * static_cast<double>(kTicksPerSecond);
    auto ticks = static_cast<std::int64_t>(t);
    if (static_cast<double>(ticks) < t - 1e-6) ++ticks;
    return ticks;
}

struct Time {
    std::int64_t ticks = 0;       // game time of this frame
    std::int64_t deltaTicks = 0;  // since the previous frame
    std::int64_t frameCount = 0;  // frames run so far, this one included
    double time() const { return static_cast<double>(ticks) / kTicksPerSecond; }
};

// Advances Time once per frame: by a fixed step (tests, headless scripts) or by the real clock.
class Clock {
public:
    static Clock Fixed(double stepSeconds) { return Clock(SecondsToTicks(stepSeconds)); }
    static Clock Real() { return Clock(std::nullopt); }

    bool fixed() const { return step_.has_value(); }
    std::int64_t stepTicks() const { return step_.value_or(0); }
    // The first frame is at time 0; each later one is a step (or the real time elapsed) later.
    void Advance(Time& t);

private:
    explicit Clock(std::optional<std::int64_t> step) : step_(step) {}
    std::optional<std::int64_t> step_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace engine
