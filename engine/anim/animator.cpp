/*
 * Chooses a clip from named booleans and drives a ClipPlayer with it. SetBool stores a flag and,
 * once the animator has started, calls Enter, which asks WantedClip and starts or stops the
 * player; Update then moves the playhead by the clock's ticks. Update also takes a gap in the
 * frame numbers it sees as a sign that the object was hidden.
 */
#include "engine/anim/animator.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/core/schema.h"

namespace engine {

// Scene form: { "when": "back", "clip": "leave" }.
template <>
struct FieldCodec<AnimatorState> : ValueCodecBase<AnimatorState> {
    static void Read(AnimatorState& out, const Json& v, LoadContext&) {
        if (!v.is_object()) throw FieldError("expected {\"when\": BOOLEAN, \"clip\": NAME}, found " + JsonKindName(v));
        for (auto& [key, value] : v.items())
            if (key != "when" && key != "clip") throw FieldError("unknown key \"" + key + "\" (expected \"when\" and \"clip\")");
        if (!v.contains("when") || !v["when"].is_string() || v["when"].get<std::string>().empty())
            throw FieldError("\"when\" must name a boolean parameter");
        // An empty clip name is accepted: Enter stops the player in such a state, which puts the
        // objects back at rest.
        if (!v.contains("clip") || !v["clip"].is_string()) throw FieldError("\"clip\" must name a clip of the animationFile");
        // Assigned only after all checks, so a refused entry leaves `out` as it was.
        out = {v["when"].get<std::string>(), v["clip"].get<std::string>()};
    }
    static Json Write(const AnimatorState& s, const LoadContext*) { return Json{{"when", s.when}, {"clip", s.clip}}; }
};

Json Animator::RuntimeState() const { return Json{{"clip", CurrentClip()}, {"playing", isPlaying()}}; }

void Animator::Describe(Schema<Animator>& s) {
    s.Field("animationFile", &Animator::animationFile)
        .Field("defaultClip", &Animator::defaultClip)
        .Field("states", &Animator::states)
        .Field("keepStateWhenHidden", &Animator::keepStateWhenHidden);
}

void Animator::SetBool(const std::string& name, bool value) {
    bools_[name] = value;
    // Before its first frame the animator only remembers; Start picks the state.
    if (started()) Enter(false);
}

// The order of `states` is the priority when several booleans are true. The reference points into
// the fields, so it must not outlive a change to them.
const std::string& Animator::WantedClip() const {
    for (auto& s : states)
        if (GetBool(s.when)) return s.clip;
    return defaultClip;
}

bool Animator::EnsureBound() {
    if (!animationFile) return false;
    // Comparing pointers means that a replaced animationFile is bound on the next call. Bind
    // forgets the current clip, so Enter then sees "" as current.
    if (player_.set() != animationFile.get())
        player_.Bind(animationFile, sceneObject(), {}, world().log(), "Animator on " + sceneObject().Path());
    return true;
}

void Animator::Enter(bool restart) {
    if (!EnsureBound()) return;
    const std::string& wanted = WantedClip();
    // A flag that does not change the wanted clip leaves it running, and a finished clip is not
    // replayed.
    if (!restart && wanted == player_.current()) return;
    if (wanted.empty()) {
        player_.Stop();
        return;
    }
    if (!player_.Play(wanted, -1)) {
        LogError("Animator on " + sceneObject().Path() + ": no clip named \"" + wanted + "\" in " + animationFile->source +
                 " (it has " + animationFile->Names() + ")");
        player_.Stop();
        return;
    }
    playFrame_ = time().frameCount;
}

void Animator::Start() {
    lastFrame_ = time().frameCount;
    Enter(true);
}

void Animator::Update() {
    const std::int64_t frame = time().frameCount;
    // Running in frames 10 and 11 gives a difference of 1; 10 and then 15 gives 5, so frames were
    // missed.
    const bool wasHidden = lastFrame_ >= 0 && frame - lastFrame_ > 1;
    lastFrame_ = frame;
    if (wasHidden && !keepStateWhenHidden) {
        // Cleared before Enter, so that WantedClip falls through to defaultClip.
        bools_.clear();
        Enter(true);
        return;
    }
    // Play has already posed the first frame; advancing in the same frame would skip it.
    if (!EnsureBound() || playFrame_ == frame) return;
    player_.Advance(time().deltaTicks);
}

}  // namespace engine
