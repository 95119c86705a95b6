#pragma once
// Delayed and repeating calls of behaviours' methods by name, run in due-time order
// (ties: the order in which they were scheduled).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/guard_label.h"
#include "engine/core/handle.h"

namespace engine {

class Behaviour;
struct MethodInfo;

class Scheduler {
public:
    void Schedule(Behaviour& target, const MethodInfo& method, std::int64_t dueTick, std::int64_t periodTicks);
    void Cancel(const Behaviour& target);
    void Cancel(const Behaviour& target, std::string_view method);
    bool IsScheduled(const Behaviour& target, std::string_view method) const;
    std::size_t Pending() const { return calls_.size(); }
    // The due tick of the earliest call; none when nothing is scheduled (for the main loop,
    // which sleeps until then when nothing else needs a frame).
    std::optional<std::int64_t> NextDueTick() const {
        if (calls_.empty()) return std::nullopt;
        return calls_.begin()->first.first;
    }
    void Clear() { calls_.clear(); }

    // Runs every call due at `nowTick` that was scheduled before this run began; a repeating
    // call is scheduled again one period after its due time. `guard` runs each call and
    // reports what it throws.
    void RunDue(std::int64_t nowTick, const std::function<void(const GuardLabel& what, const std::function<void()>&)>& guard);

private:
    struct Call {
        Handle<Behaviour> target;
        const Behaviour* targetId;  // for cancelling; never dereferenced
        const MethodInfo* method;
        std::int64_t periodTicks;
    };
    using Key = std::pair<std::int64_t, std::uint64_t>;  // due tick, sequence number
    std::map<Key, Call> calls_;
    std::uint64_t nextSeq_ = 0;
};

}  // namespace engine
