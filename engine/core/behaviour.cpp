/*
 * Forwards a behaviour's requests to its world: delayed calls to the scheduler, routines to the
 * routine runner, the rest to the log, random numbers and clock. Method names are looked up when a
 * call is requested, so a bad name is logged at once and nothing is scheduled. It all goes through
 * world(), so the behaviour must already belong to an object in a scene.
 */
#include "engine/core/behaviour.h"

#include "engine/core/scene.h"
#include "engine/core/world.h"

namespace engine {

namespace {
// Logs and returns null instead of throwing, so a bad name does not stop the calling method;
// caller is the prefix of the message.
const MethodInfo* FindCallable(const Behaviour& b, std::string_view method, const char* caller) {
    const MethodInfo* m = b.type().FindMethod(method);
    if (!m) {
        b.LogError(std::string(caller) + ": " + b.TypeName() + " has no method named \"" + std::string(method) +
                   "\"; register it in " + b.TypeName() + "::Describe");
        return nullptr;
    }
    if (m->takesArgument) {
        b.LogError(std::string(caller) + ": " + b.TypeName() + "." + std::string(method) +
                   " takes an argument and cannot be called by name without one");
        return nullptr;
    }
    return m;
}
}  // namespace

void Behaviour::Invoke(std::string_view method, double delaySeconds) {
    const MethodInfo* m = FindCallable(*this, method, "Invoke");
    if (!m) return;
    World& w = world();
    // The period 0 asks for a single call.
    w.scheduler().Schedule(*this, *m, w.time().ticks + SecondsToTicks(delaySeconds), 0);
}

void Behaviour::InvokeRepeating(std::string_view method, double firstDelaySeconds, double periodSeconds) {
    const MethodInfo* m = FindCallable(*this, method, "InvokeRepeating");
    if (!m) return;
    const std::int64_t period = SecondsToTicks(periodSeconds);
    // The test is on ticks, so a positive period that converts to 0 ticks is refused as well.
    if (period <= 0) {
        LogError("InvokeRepeating: " + TypeName() + "." + std::string(method) + " needs a period above 0 seconds");
        return;
    }
    World& w = world();
    w.scheduler().Schedule(*this, *m, w.time().ticks + SecondsToTicks(firstDelaySeconds), period);
}

void Behaviour::CancelInvoke() { world().scheduler().Cancel(*this); }
void Behaviour::CancelInvoke(std::string_view method) { world().scheduler().Cancel(*this, method); }
bool Behaviour::IsInvoking(std::string_view method) const { return world().scheduler().IsScheduled(*this, method); }

void Behaviour::StartCoroutine(Routine routine) {
    World& w = world();
    // The guard lambda refers to the world, so it must not be used after the world is gone.
    w.routines().Start(*this, std::move(routine), w.time().ticks, w.time().frameCount,
                       [&w](const GuardLabel& what, const std::function<void()>& f) { w.Guard(what, f); });
}

void Behaviour::StopAllCoroutines() { world().routines().StopAll(*this); }

void Behaviour::Log(std::string_view line) const { world().log().Info(line); }
void Behaviour::LogError(std::string_view line) const { world().log().Error(line); }
Random& Behaviour::random() const { return world().random(); }
const Time& Behaviour::time() const { return world().time(); }

}  // namespace engine
