#include "engine/core/scheduler.h"

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"

namespace engine {

void Scheduler::Schedule(Behaviour& target, const MethodInfo& method, std::int64_t dueTick, std::int64_t periodTicks) {
    calls_.emplace(Key{dueTick, nextSeq_++}, Call{Handle<Behaviour>(&target), &target, &method, periodTicks});
}

void Scheduler::Cancel(const Behaviour& target) {
    std::erase_if(calls_, [&](const auto& kv) { return kv.second.targetId == &target; });
}

void Scheduler::Cancel(const Behaviour& target, std::string_view method) {
    std::erase_if(calls_, [&](const auto& kv) { return kv.second.targetId == &target && kv.second.method->name == method; });
}

bool Scheduler::IsScheduled(const Behaviour& target, std::string_view method) const {
    for (auto& [key, call] : calls_)
        if (call.targetId == &target && call.method->name == method) return true;
    return false;
}

void Scheduler::RunDue(std::int64_t nowTick,
                       const std::function<void(const GuardLabel&, const std::function<void()>&)>& guard) {
    // Calls scheduled while this runs (even with no delay) wait for the next frame.
    const std::uint64_t seqLimit = nextSeq_;
    while (!calls_.empty()) {
        auto it = calls_.begin();
        // The earliest call may be one scheduled during this run; look past those.
        while (it != calls_.end() && it->first.first <= nowTick && it->first.second >= seqLimit) ++it;
        if (it == calls_.end() || it->first.first > nowTick) break;
        Call call = it->second;
        const std::int64_t due = it->first.first;
        calls_.erase(it);
        Behaviour* target = call.target.Get();
        if (!target) continue;  // its object is gone
        if (call.periodTicks > 0) {
            // Re-armed before the call, so CancelInvoke inside the call can remove it. Keeps
            // the original sequence limit semantics: the next repeat is in the future.
            calls_.emplace(Key{due + call.periodTicks, nextSeq_++}, call);
        }
        guard({target->TypeName(), ".", call.method->name}, [&] { call.method->call(*target); });
    }
}

}  // namespace engine
