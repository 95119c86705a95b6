#pragma once
// Plays clips: Play replaces what the source plays; PlayOneShot plays over it without
// interrupting. `volume` applies to both, at once. A looping source with playOnAwake plays
// its clip from the start of the scene (background music).
//
// `loop` is read when Play starts. Stop ends the source's own sound and its one-shots. A source
// that is destroyed (a scene reload) goes quiet.
//
// The recording fields count and keep what the source was asked to play, in every mode, so tests
// of a silent (headless) run can check what would have been heard. Silent, isPlaying follows the
// clip's length on the game clock.
#include <cstdint>
#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"

namespace engine {

class AudioSource : public Behaviour {
public:
    static constexpr const char* kTypeName = "AudioSource";
    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;
    static void Describe(Schema<AudioSource>& s);
    AudioSource() = default;
    // A copy (of a template object) has the settings but has played nothing.
    AudioSource(const AudioSource& other)
        : Behaviour(other), clip(other.clip), volume(other.volume), loop(other.loop), playOnAwake(other.playOnAwake) {}

    void Play();
    void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot);
    void Stop();
    bool isPlaying() const;
    Json RuntimeState() const override;
    // What this source did last, for tests of a silent (headless) run.
    std::shared_ptr<AudioClip> lastPlayed, lastOneShot;
    int plays = 0, oneShots = 0;

    void Start() override;
    void OnDestroy() override;

private:
    // What Play started, for isPlaying when silent.
    bool playing_ = false;
    bool playingLoop_ = false;
    std::int64_t playStartTicks_ = 0;
    std::int64_t playLengthTicks_ = 0;
};

}  // namespace engine
