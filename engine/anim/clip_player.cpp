/*
 * Plays one clip at a time on scene objects. Bind resolves the bone names of all clips and records
 * rest values; Play selects a clip and resets the clock; Advance moves the clock and ends in Pose,
 * which writes the objects. clip_ indexes both set_->clips and boneOf_, whose entries in turn
 * index bones_, so these must change together. Poses are computed from the stored rest values, not
 * from the objects' present ones, so offsets do not add up from frame to frame.
 */
#include "engine/anim/clip_player.h"

#include <map>

#include "engine/core/component.h"
#include "engine/core/json.h"
#include "engine/core/load_context.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_info.h"
#include "engine/core/world.h"

namespace engine {

namespace {

// Starts at the children, so the root itself is not matched; the name "." serves for that. The
// callback cannot end the visit, so the !found test keeps the first match.
SceneObject* FindBelow(SceneObject& root, const std::string& name) {
    SceneObject* found = nullptr;
    for (auto& child : root.children()) {
        child->Visit([&](SceneObject& o) {
            if (!found && o.name == name) found = &o;
        });
        if (found) break;
    }
    return found;
}

// The alpha of a component's "color" field ([r, g, b, a]), through its reflected field, so that
// any tinted picture (sprite, image, label) can be faded without this module knowing its type.
bool ReadAlpha(Component& c, const FieldInfo& f, float& alpha) {
    if (f.color) {
        alpha = f.color(c)->a;
        return true;
    }
    // Without direct access to the color, the field is read in its JSON form. A result that is not
    // four elements with a numeric alpha returns false, and Bind then leaves the component out.
    const Json v = f.write(c, nullptr);
    if (!v.is_array() || v.size() != 4 || !v[3].is_number()) return false;
    alpha = v[3].get<float>();
    return true;
}

void WriteAlpha(Component& c, const FieldInfo& f, float alpha) {
    if (f.color) {
        f.color(c)->a = alpha;
        return;
    }
    // Reads the present color and replaces only the fourth element, so red, green and blue changed
    // by other code meanwhile are kept.
    Json v = f.write(c, nullptr);
    if (!v.is_array() || v.size() != 4) return;
    v[3] = alpha;
    SceneObject& o = c.sceneObject();
    LoadContext ctx(o.scene(), o.scene().world().types(), nullptr);
    f.read(c, v, ctx);
}

}  // namespace

void ClipPlayer::Bind(std::shared_ptr<const AnimationSet> set, SceneObject& root, const std::vector<Handle<SceneObject>>& bones,
                      Logger& log, const std::string& who) {
    // Must come before bones_ is cleared and before the new rest values are read below. Otherwise
    // the pose of a running clip would be recorded as the rest pose.
    RestoreRest();
    bones_.clear();
    boneOf_.clear();
    clip_ = -1;
    complete_ = false;
    set_ = std::move(set);
    if (!set_) return;

    std::map<std::string, SceneObject*> named;  // the bones list, by name
    for (auto& h : bones)
        if (SceneObject* o = h.Get()) named.emplace(o->name, o);

    // Shared by all clips, so a bone used in several gets one entry and one set of rest values. A
    // missing bone is remembered as -1, so its error is logged once per Bind.
    std::map<std::string, int> index;  // bone name -> bones_
    for (auto& clip : set_->clips) {
        std::vector<int>& of = boneOf_.emplace_back();
        for (auto& timeline : clip.bones) {
            auto it = index.find(timeline.bone);
            if (it == index.end()) {
                SceneObject* o = nullptr;
                if (timeline.bone == ".") {
                    o = &root;
                } else if (!bones.empty()) {
                    auto n = named.find(timeline.bone);
                    o = n == named.end() ? nullptr : n->second;
                } else {
                    o = FindBelow(root, timeline.bone);
                }
                if (!o) {
                    log.Error(who + ": the animation data " + set_->source + " moves the bone \"" + timeline.bone + "\", but " +
                              (bones.empty() ? "no object of that name is under " + root.Path()
                                             : std::string("it is not in the bones list")) +
                              "; that bone stays still");
                    it = index.emplace(timeline.bone, -1).first;
                } else {
                    Bone b;
                    b.object = Handle<SceneObject>(o);
                    b.position = o->localPosition;
                    b.rotation = o->localRotation;
                    b.scale = o->localScale;
                    bones_.push_back(std::move(b));
                    it = index.emplace(timeline.bone, static_cast<int>(bones_.size()) - 1).first;
                }
            }
            // Pushed for missing bones too, so that entry k always belongs to clip.bones[k], as
            // Pose expects.
            of.push_back(it->second);
            if (it->second < 0) continue;
            Bone& b = bones_[static_cast<std::size_t>(it->second)];
            // The channels are the union over all clips. If one clip turns a bone and another
            // scales it, both bits are set, and each clip also resets what the other one changed.
            if (!timeline.translation.empty()) b.channels |= kPosition;
            if (!timeline.rotation.empty()) b.channels |= kRotation;
            if (!timeline.scale.empty()) b.channels |= kScale;
            // The second test collects the color fields only once per bone; a further clip with
            // alpha would otherwise add the same components again.
            if (!timeline.alpha.empty() && !(b.channels & kAlpha)) {
                b.channels |= kAlpha;
                for (auto& c : b.object->components())
                    if (const FieldInfo* f = c->type().FindField("color")) {
                        float a = 1;
                        if (ReadAlpha(*c, *f, a)) b.alpha.push_back({Handle<Component>(c.get()), f, a});
                    }
            }
        }
    }
}

const std::string& ClipPlayer::current() const {
    static const std::string none;
    return clip_ < 0 ? none : set_->clips[static_cast<std::size_t>(clip_)].name;
}

bool ClipPlayer::Play(std::string_view clip, int playTimes) {
    if (!set_) return false;
    const int i = set_->IndexOf(clip);
    if (i < 0) return false;
    clip_ = i;
    // A negative count takes the clip's own playTimes, while 0 stays 0 and loops.
    playTimes_ = playTimes < 0 ? set_->clips[static_cast<std::size_t>(i)].playTimes : playTimes;
    elapsed_ = 0;
    complete_ = false;
    // Poses the first frame within this call. It also completes a finite clip of length 0 at once,
    // since 0 >= 0 * playTimes_.
    Advance(0);
    return true;
}

void ClipPlayer::Stop() {
    clip_ = -1;
    complete_ = false;
    elapsed_ = 0;
    RestoreRest();
}

// Needs a selected clip. With a length of 100 ticks, 250 elapsed ticks of a loop give 50. A
// completed clip returns the full length, because the remainder of 200 by 100 would be 0 and show
// the first frame instead of the last.
std::int64_t ClipPlayer::PlayheadTicks() const {
    const std::int64_t d = set_->clips[static_cast<std::size_t>(clip_)].durationTicks;
    if (d <= 0) return 0;
    if (complete_) return d;
    return elapsed_ % d;
}

double ClipPlayer::position() const {
    return clip_ < 0 ? 0.0 : static_cast<double>(PlayheadTicks()) / static_cast<double>(kTicksPerSecond);
}

void ClipPlayer::Advance(std::int64_t ticks) {
    if (clip_ < 0) return;
    if (!complete_) {
        // Counts over all rounds, not within one: two rounds of 100 ticks complete at 200.
        // Negative ticks count as 0, so the playhead does not run backwards.
        elapsed_ += std::max<std::int64_t>(ticks, 0);
        const std::int64_t d = set_->clips[static_cast<std::size_t>(clip_)].durationTicks;
        // A finite play ends on its last frame: once all its rounds have run, or at once for a
        // clip without length.
        if (playTimes_ > 0 && elapsed_ >= d * playTimes_) complete_ = true;
    }
    // Runs for a completed clip as well, so the held last frame is written again on each call.
    Pose();
}

// Writes only channels that some clip of the set animates, so the others stay free for other code
// to change.
void ClipPlayer::RestBone(Bone& b) {
    SceneObject* o = b.object.Get();
    if (!o) return;
    if (b.channels & kPosition) o->localPosition = b.position;
    if (b.channels & kRotation) o->localRotation = b.rotation;
    if (b.channels & kScale) o->localScale = b.scale;
    for (auto& a : b.alpha)
        if (Component* c = a.component.Get()) WriteAlpha(*c, *a.field, a.rest);
}

void ClipPlayer::RestoreRest() {
    for (auto& b : bones_) RestBone(b);
}

void ClipPlayer::Pose() {
    const AnimationClip& clip = set_->clips[static_cast<std::size_t>(clip_)];
    // In seconds, as the keys are, and already wrapped into the current round.
    const double t = position();
    // Bones this clip does not move stand at rest; the others are rest plus the clip's offsets.
    moved_.assign(bones_.size(), 0);
    const std::vector<int>& of = boneOf_[static_cast<std::size_t>(clip_)];
    for (std::size_t k = 0; k < clip.bones.size(); ++k) {
        const int i = of[k];
        if (i < 0) continue;
        Bone& b = bones_[static_cast<std::size_t>(i)];
        SceneObject* o = b.object.Get();
        // The object is gone; its entry stays in bones_ so that the indexes in boneOf_ remain
        // valid.
        if (!o) continue;
        moved_[static_cast<std::size_t>(i)] = 1;
        const BoneTimeline& tl = clip.bones[k];
        // The bit may come from another clip. The track here is then empty, and the sample returns
        // 0 for an offset or 1 for a factor, which gives the rest value.
        if (b.channels & kPosition) {
            const Vec2 d = SampleTrack(tl.translation, t, Vec2{0, 0});
            // Tracks are two-dimensional, so z keeps its rest value.
            o->localPosition = {b.position.x + d.x, b.position.y + d.y, b.position.z};
        }
        if (b.channels & kRotation) o->localRotation = b.rotation + SampleTrack(tl.rotation, t, 0.0f);
        if (b.channels & kScale) {
            const Vec2 s = SampleTrack(tl.scale, t, Vec2{1, 1});
            o->localScale = {b.scale.x * s.x, b.scale.y * s.y, b.scale.z};
        }
        if (b.channels & kAlpha) {
            const float a = SampleTrack(tl.alpha, t, 1.0f);
            for (auto& target : b.alpha)
                if (Component* c = target.component.Get()) WriteAlpha(*c, *target.field, target.rest * a);
        }
    }
    // Clears what an earlier clip left behind: a bone that only that clip moved returns to rest
    // here.
    for (std::size_t i = 0; i < bones_.size(); ++i)
        if (!moved_[i]) RestBone(bones_[i]);
}

}  // namespace engine
