#pragma once
// Keeps the routines of all behaviours and resumes each when its wait is over.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/guard_label.h"
#include "engine/core/handle.h"
#include "engine/core/routine.h"

namespace engine {

class Behaviour;

class RoutineRunner {
public:
    using Guard = std::function<void(const GuardLabel& what, const std::function<void()>&)>;

    // Runs the routine's first step now; keeps it if it then waits.
    void Start(Behaviour& owner, Routine routine, std::int64_t nowTick, std::int64_t frame, const Guard& guard);
    // Stops every routine of the owner; none of them is resumed again.
    void StopAll(const Behaviour& owner);
    // Resumes routines waiting for time, a frame or a condition whose wait is over (never in
    // the frame in which they began to wait); drops routines whose owner is gone.
    void ResumeDue(std::int64_t nowTick, std::int64_t frame, const Guard& guard);
    // Resumes routines that wait for the end of this frame.
    void ResumeEndOfFrame(std::int64_t nowTick, std::int64_t frame, const Guard& guard);
    std::size_t Count() const { return entries_.size(); }
    // The earliest tick at which a routine may go on (for the main loop, which sleeps until
    // then when nothing else needs a frame): a routine waiting for seconds gives its due tick;
    // one waiting for a frame, the end of a frame or a condition (checked every frame) gives
    // `nowTick`. None when no routine is running.
    std::optional<std::int64_t> NextWakeTick(std::int64_t nowTick) const;
    void Clear() { entries_.clear(); }

private:
    struct Entry {
        Handle<Behaviour> owner;
        const Behaviour* ownerId;  // for StopAll; never dereferenced
        Routine routine;
        std::int64_t armedFrame = 0;
        std::uint64_t armedStamp = 0;
        bool stopped = false;
    };
    void Step(Entry& e, std::int64_t nowTick, std::int64_t frame, const Guard& guard);
    void Arm(Entry& e, std::int64_t nowTick, std::int64_t frame);
    void Sweep();
    // Still running, with its owner alive; marks it stopped once its owner is gone.
    static bool Live(Entry& e);

    std::vector<std::unique_ptr<Entry>> entries_;
    std::uint64_t stamp_ = 0;
};

}  // namespace engine
