/*
 * Turns a JSON document into an AnimationSet and samples its tracks. ParseAnimationSet goes down
 * through ReadClip and ReadTrack, and each level extends a `where` string, so that the exception
 * thrown at the first bad value tells its place. Sampling takes the time order of keys for
 * granted, because ReadTrack has refused everything else; code that builds tracks by hand must
 * keep that order itself.
 */
#include "engine/anim/animation_set.h"

#include <algorithm>
#include <cmath>

#include "engine/core/field_codec.h"
#include "engine/core/time.h"

namespace engine {

// The pointer aims into `clips`, so changing that vector can leave it dangling.
const AnimationClip* AnimationSet::Find(std::string_view name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &clips[static_cast<std::size_t>(i)];
}

// A linear search in which the first of two equal names wins. ClipPlayer keeps the returned index,
// which holds only while the order of `clips` stays as it is.
int AnimationSet::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

std::string AnimationSet::Names() const {
    std::string s;
    for (auto& c : clips) s += (s.empty() ? "" : ", ") + c.name;
    return s.empty() ? "none" : s;
}

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& problem) { throw AnimationDataError(where + ": " + problem); }

// Refusing unknown keys matters because the known ones are mostly optional: a misspelt "rotaton"
// would otherwise load without an error and leave the bone unturned.
void CheckKeys(const Json& j, std::initializer_list<const char*> allowed, const std::string& where) {
    for (auto& [key, value] : j.items()) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || key == a;
        if (!ok) {
            std::string list;
            for (const char* a : allowed) list += (list.empty() ? "\"" : ", \"") + std::string(a) + "\"";
            Fail(where, "unknown key \"" + key + "\" (expected " + list + ")");
        }
    }
}

double Number(const Json& v, const std::string& where) {
    if (!v.is_number()) Fail(where, "expected a number, found " + JsonKindName(v));
    const double d = v.get<double>();
    if (!std::isfinite(d)) Fail(where, "the number is not finite");
    return d;
}

// Reads [[t, v...], ...] with `width` values per key.
template <class V>
Track<V> ReadTrack(const Json& j, int width, const char* shape, const std::string& where) {
    // An empty list is refused, so after loading an empty Track means that the data had no such
    // track.
    if (!j.is_array() || j.empty()) Fail(where, std::string("expected a list of keys ") + shape + ", found " + JsonKindName(j));
    Track<V> track;
    for (std::size_t i = 0; i < j.size(); ++i) {
        const std::string at = where + ": key " + std::to_string(i);
        const Json& k = j[i];
        // The extra one is the time in front of the values: width 2 asks for three numbers. The
        // reads of k[1] and k[2] below rely on this check.
        if (!k.is_array() || k.size() != static_cast<std::size_t>(width) + 1)
            Fail(at, std::string("expected ") + shape + ", found " + (k.is_array() ? "a list of " + std::to_string(k.size()) : JsonKindName(k)));
        const double t = Number(k[0], at + ": time");
        if (t < 0) Fail(at, "the time is negative");
        // Only a smaller time is refused. A key at 1.0 after another at 1.0 passes and makes a
        // jump.
        if (!track.empty() && t < track.back().time)
            Fail(at, "the time " + k[0].dump() + " comes before the previous key's; keys must be in time order");
        V value{};
        if constexpr (std::is_same_v<V, float>) {
            value = static_cast<float>(Number(k[1], at));
        } else {
            value = {static_cast<float>(Number(k[1], at + ": x")), static_cast<float>(Number(k[2], at + ": y"))};
        }
        track.push_back({t, value});
    }
    return track;
}

// Looks only at the last key of each track, which is enough because ReadTrack guarantees time
// order. A bone without keys gives 0.
double LastKeyTime(const BoneTimeline& b) {
    double t = 0;
    if (!b.rotation.empty()) t = std::max(t, b.rotation.back().time);
    if (!b.translation.empty()) t = std::max(t, b.translation.back().time);
    if (!b.scale.empty()) t = std::max(t, b.scale.back().time);
    if (!b.alpha.empty()) t = std::max(t, b.alpha.back().time);
    return t;
}

AnimationClip ReadClip(const std::string& name, const Json& j, const std::string& where) {
    if (!j.is_object()) Fail(where, "an animation is an object with \"bones\", found " + JsonKindName(j));
    CheckKeys(j, {"duration", "playTimes", "bones"}, where);
    AnimationClip clip;
    clip.name = name;
    // A clip without "bones" is valid: it moves nothing, and its length is 0 unless "duration"
    // gives one.
    if (j.contains("bones")) {
        const Json& bones = j["bones"];
        if (!bones.is_object()) Fail(where + ": bones", "expected an object of bone name to tracks, found " + JsonKindName(bones));
        for (auto& [bone, tracks] : bones.items()) {
            const std::string at = where + ": bone \"" + bone + "\"";
            if (bone.empty()) Fail(at, "a bone needs a name (\".\" is the animated object itself)");
            if (!tracks.is_object()) Fail(at, "expected an object of tracks, found " + JsonKindName(tracks));
            CheckKeys(tracks, {"rotation", "translation", "scale", "alpha"}, at);
            BoneTimeline b;
            b.bone = bone;
            if (tracks.contains("rotation")) b.rotation = ReadTrack<float>(tracks["rotation"], 1, "[seconds, degrees]", at + ": rotation");
            if (tracks.contains("translation"))
                b.translation = ReadTrack<Vec2>(tracks["translation"], 2, "[seconds, dx, dy]", at + ": translation");
            if (tracks.contains("scale")) b.scale = ReadTrack<Vec2>(tracks["scale"], 2, "[seconds, sx, sy]", at + ": scale");
            if (tracks.contains("alpha")) b.alpha = ReadTrack<float>(tracks["alpha"], 1, "[seconds, alpha]", at + ": alpha");
            clip.bones.push_back(std::move(b));
        }
    }
    double last = 0;
    for (auto& b : clip.bones) last = std::max(last, LastKeyTime(b));
    if (j.contains("duration")) {
        clip.duration = Number(j["duration"], where + ": duration");
        if (clip.duration < 0) Fail(where + ": duration", "must not be negative");
        // The small slack lets a key at the very end pass despite floating-point rounding. With a
        // duration of 1.5, a key at 2.0 is refused.
        if (last > clip.duration + 1e-9)
            Fail(where, "a key at " + std::to_string(last) + " s lies past the duration of " + std::to_string(clip.duration) +
                            " s; lengthen the duration or move the key");
    } else {
        clip.duration = last;
    }
    // Playback counts in whole ticks, so the length is rounded to the nearest one. A clip shorter
    // than half a tick becomes 0, which ClipPlayer handles as a clip without length.
    clip.durationTicks = std::llround(clip.duration * static_cast<double>(kTicksPerSecond));
    if (j.contains("playTimes")) {
        const Json& p = j["playTimes"];
        // The type test comes first, so the comparisons see only integers; 2.5 fails there. The
        // upper limit keeps the value within int for the conversion below.
        if (!p.is_number_integer() || p.get<std::int64_t>() < 0 || p.get<std::int64_t>() > 1'000'000)
            Fail(where + ": playTimes", "expected a whole number, 0 (loop forever) or more, found " + JsonKindName(p));
        clip.playTimes = p.get<int>();
    }
    return clip;
}

}  // namespace

AnimationSet ParseAnimationSet(const Json& doc, std::string source) {
    AnimationSet set;
    // Set before the first check, since every error message below starts with it.
    set.source = std::move(source);
    if (!doc.is_object()) Fail(set.source, "expected an object with \"animations\", found " + JsonKindName(doc));
    CheckKeys(doc, {"name", "animations"}, set.source);
    if (!doc.contains("animations") || !doc["animations"].is_object())
        Fail(set.source, "needs \"animations\": an object of animation name to animation");
    for (auto& [name, clip] : doc["animations"].items()) {
        if (name.empty()) Fail(set.source, "an animation needs a name");
        set.clips.push_back(ReadClip(name, clip, set.source + ": animation \"" + name + "\""));
    }
    return set;
}

namespace {
// Linear interpolation, with `rest` standing in for a track without keys. For keys 8 at 1.0 s and
// 0 at 2.0 s, t = 1.25 gives u = 0.25 and the result 8 + (0 - 8) * 0.25 = 6.
template <class V>
V Sample(const Track<V>& track, double t, V rest) {
    if (track.empty()) return rest;
    if (t <= track.front().time) return track.front().value;
    if (t >= track.back().time) return track.back().value;
    // The first key after t; its predecessor is at or before t.
    auto next = std::upper_bound(track.begin(), track.end(), t, [](double s, const Keyframe<V>& k) { return s < k.time; });
    auto prev = next - 1;
    const double span = next->time - prev->time;
    const float u = span > 0 ? static_cast<float>((t - prev->time) / span) : 1.0f;
    return prev->value + (next->value - prev->value) * u;
}
}  // namespace

float SampleTrack(const Track<float>& track, double seconds, float rest) { return Sample(track, seconds, rest); }
Vec2 SampleTrack(const Track<Vec2>& track, double seconds, Vec2 rest) { return Sample(track, seconds, rest); }

}  // namespace engine
