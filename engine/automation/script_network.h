#pragma once
// What the script command `lockstep` needs from the network module: a wait, in real time and
// outside any frame, until every request in flight has its answer. The game clock stands still
// meanwhile, so the answers are handled in the same frame on every run.
#include <chrono>

namespace engine::automation {

class ScriptNetwork {
public:
    virtual ~ScriptNetwork() = default;
    // True when nothing is in flight any more; false when `cap` passed first.
    virtual bool WaitForAnswers(std::chrono::milliseconds cap) = 0;
};

}  // namespace engine::automation
