/*
 * Records what a source was asked to play and passes the request on to the world's audio module,
 * if there is one. Play also notes the start tick and clip length, from which isPlaying can answer
 * without a device. The records are written before the module is called, so they count requests,
 * including those the mixer could not carry out.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_module.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/core/schema.h"

namespace engine {

void AudioSource::Describe(Schema<AudioSource>& s) {
    s.Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake);
    s.Method("Play", &AudioSource::Play);
    s.Method("Stop", &AudioSource::Stop);
}

namespace {
AudioModule* ModuleOf(const AudioSource& s) { return s.world().Find<AudioModule>(); }
}  // namespace

void AudioSource::Start() {
    // Without a clip this is skipped quietly, whereas calling Play directly logs an error.
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDestroy() {
    if (AudioModule* m = ModuleOf(*this)) m->Release(*this);
}

void AudioSource::Play() {
    if (!clip) {
        LogError("AudioSource on " + sceneObject().Path() + ": Play needs a clip; set the source's clip first");
        return;
    }
    ++plays;
    lastPlayed = clip;
    playing_ = true;
    playingLoop_ = loop;
    // Playing again restarts the silent clock, just as the audible sound starts over.
    playStartTicks_ = time().ticks;
    playLengthTicks_ = SecondsToTicks(clip->lengthSeconds);
    if (AudioModule* m = ModuleOf(*this)) m->Play(*this, *clip, loop, volume);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot) {
    if (!oneShot) {
        LogError("AudioSource on " + sceneObject().Path() + ": PlayOneShot was given no clip");
        return;
    }
    ++oneShots;
    lastOneShot = oneShot;
    if (AudioModule* m = ModuleOf(*this)) m->PlayOneShot(*this, *oneShot, volume);
}

void AudioSource::Stop() {
    playing_ = false;
    if (AudioModule* m = ModuleOf(*this)) m->Stop(*this);
}

bool AudioSource::isPlaying() const {
    if (AudioModule* m = ModuleOf(*this); m && m->audible()) return m->IsPlaying(*this);
    if (!playing_) return false;
    // A clip of 100 ticks started at tick 40 reads as playing through tick 139 and as ended at
    // 140; a looping one lasts until Stop.
    return playingLoop_ || time().ticks - playStartTicks_ < playLengthTicks_;
}

}  // namespace engine

namespace engine {

Json AudioSource::RuntimeState() const {
    auto name = [](const std::shared_ptr<AudioClip>& c) { return c ? Json(c->name) : Json(nullptr); };
    return Json{{"playing", isPlaying()}, {"plays", plays}, {"oneShots", oneShots},
                {"lastPlayed", name(lastPlayed)}, {"lastOneShot", name(lastOneShot)}};
}

}  // namespace engine
