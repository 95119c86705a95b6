#include "engine/core/time.h"

namespace engine {

void Clock::Advance(Time& t) {
    const auto now = std::chrono::steady_clock::now();
    if (t.frameCount == 0) {
        t.deltaTicks = 0;
    } else if (step_) {
        t.deltaTicks = *step_;
    } else {
        // Real time, but never more than kLongestRealStepTicks per frame.
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - last_).count();
        t.deltaTicks = std::min<std::int64_t>(elapsed, kLongestRealStepTicks);
    }
    last_ = now;
    t.ticks += t.deltaTicks;
    ++t.frameCount;
}

}  // namespace engine
