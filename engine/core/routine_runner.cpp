/*
 * Steps coroutine-like routines under a guard and decides, by how each one waits, when it goes on.
 * Start runs a first step, and ResumeDue and ResumeEndOfFrame run later ones; all go through Step,
 * which calls Arm to record a new wait. Stopping only sets a flag, and entries leave the list in
 * Sweep, after a resume pass has finished its loop. The two passes share the entry list and the
 * stamp counter.
 */
#include "engine/core/routine_runner.h"

#include <algorithm>

#include "engine/core/behaviour.h"
#include "engine/core/time.h"

namespace engine {

// An invalid routine is ignored. A routine that finishes in its first step stays listed until the
// next Sweep: Start may run inside a resume pass, where erasing would shift the indexes of the
// loop.
void RoutineRunner::Start(Behaviour& owner, Routine routine, std::int64_t nowTick, std::int64_t frame, const Guard& guard) {
    if (!routine.Valid()) return;
    auto entry = std::make_unique<Entry>();
    entry->owner = Handle<Behaviour>(&owner);
    entry->ownerId = &owner;
    entry->routine = std::move(routine);
    // Taken before the move; it stays valid when the vector grows, because the entry itself lives
    // on the heap.
    Entry& e = *entry;
    // Kept before the first step so that StopAllCoroutines inside it also stops this one.
    entries_.push_back(std::move(entry));
    Step(e, nowTick, frame, guard);
}

// Only marks the entries, since a routine may call this from its own step while Step still holds a
// reference to its entry.
void RoutineRunner::StopAll(const Behaviour& owner) {
    for (auto& e : entries_)
        if (e->ownerId == &owner) e->stopped = true;
}

void RoutineRunner::Step(Entry& e, std::int64_t nowTick, std::int64_t frame, const Guard& guard) {
    // Cleared only once Resume has returned, so a step that throws into a guard that swallows the
    // exception leaves it true and the routine is stopped.
    bool failed = true;
    Behaviour* owner = e.owner.Get();
    const GuardLabel what = owner ? GuardLabel(owner->TypeName(), " routine") : GuardLabel("routine");
    guard(what, [&] {
        e.routine.Resume();
        failed = false;
    });
    if (failed) e.stopped = true;
    // A step may have stopped its own routine through StopAll, so the flag is read again before
    // arming.
    if (!e.stopped && !e.routine.Done()) Arm(e, nowTick, frame);
}

void RoutineRunner::Arm(Entry& e, std::int64_t nowTick, std::int64_t frame) {
    RoutineWait& w = e.routine.Wait();
    // The due time counts from the tick of this step: at tick 1000, a wait worth 500 ticks is due
    // at 1500.
    if (w.kind == RoutineWait::Kind::Seconds) w.dueTick = nowTick + SecondsToTicks(w.seconds);
    e.armedFrame = frame;
    e.armedStamp = ++stamp_;
}

void RoutineRunner::ResumeDue(std::int64_t nowTick, std::int64_t frame, const Guard& guard) {
    // Routines started during this pass ran their first step already; they wait for later.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Entry& e = *entries_[i];
        // A wait armed in frame 7 is first looked at in frame 8, even if its time is already over.
        if (!Live(e) || e.armedFrame >= frame) continue;
        RoutineWait& w = e.routine.Wait();
        bool due = false;
        switch (w.kind) {
            case RoutineWait::Kind::NextFrame: due = true; break;
            case RoutineWait::Kind::Seconds: due = nowTick >= w.dueTick; break;
            // Left to ResumeEndOfFrame.
            case RoutineWait::Kind::EndOfFrame: due = false; break;
            case RoutineWait::Kind::Until: {
                // Stays false if the condition is empty or throws inside the guard, so the routine
                // goes on waiting and is asked again in a later pass.
                bool ready = false;
                guard("routine wait condition", [&] { ready = w.condition && w.condition(); });
                due = ready;
                break;
            }
        }
        if (due) Step(e, nowTick, frame, guard);
    }
    Sweep();
}

void RoutineRunner::ResumeEndOfFrame(std::int64_t nowTick, std::int64_t frame, const Guard& guard) {
    // Waits armed during this pass get higher stamps: with stamp_ at 5, a routine that waits for
    // the end of a frame again gets 6 and is left for the next pass.
    const std::uint64_t limit = stamp_;
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Entry& e = *entries_[i];
        if (!Live(e)) continue;
        if (e.routine.Wait().kind == RoutineWait::Kind::EndOfFrame && e.armedStamp <= limit) Step(e, nowTick, frame, guard);
    }
    Sweep();
}

std::optional<std::int64_t> RoutineRunner::NextWakeTick(std::int64_t nowTick) const {
    std::optional<std::int64_t> next;
    for (const auto& e : entries_) {
        if (e->stopped || e->routine.Done() || !e->owner) continue;  // never resumed again
        const RoutineWait& w = e->routine.Wait();
        // A due tick already in the past is returned as it is, so the result can be below nowTick.
        const std::int64_t at = w.kind == RoutineWait::Kind::Seconds ? w.dueTick : nowTick;
        if (!next || at < *next) next = at;
    }
    return next;
}

bool RoutineRunner::Live(Entry& e) {
    if (e.stopped || e.routine.Done()) return false;
    if (!e.owner) e.stopped = true;  // its owner is gone: never resumed again
    return !e.stopped;
}

// Must run outside the index loops, as it destroys entries and moves the others to new positions.
void RoutineRunner::Sweep() {
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return e->stopped || e->routine.Done(); });
}

}  // namespace engine
