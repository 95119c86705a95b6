#pragma once
// Sound for a world, on SDL_mixer. Set up once per world (a world service): it opens the sound
// device, registers the loader of AudioClip assets (OGG, WAV) and mixes what AudioSources play.
//
// Headless, or when no device can be opened, the game runs silent and says so once in the log:
// clips still load (their length is read from the file's header, nothing is decoded) and
// AudioSources still record what they would have played.
//
// Channels: each source that plays gets a channel of its own for Play (a new Play replaces what
// it plays); each PlayOneShot takes a free channel, so one-shots overlap each other and the
// source's own sound. The module remembers which source started what on each channel, so that
// the source's volume applies to all of them; volumes are synced once a frame (render phase),
// so a volume set anywhere in a frame is heard from that frame on.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/handle.h"

namespace engine {

class AudioClip;
class AudioSource;
class Logger;
class World;

class AudioModule {
public:
    // Opens the device unless headless; registers the clip loader and the frame hooks.
    static std::unique_ptr<AudioModule> Create(World& world, bool headless);
    ~AudioModule();
    AudioModule(const AudioModule&) = delete;
    AudioModule& operator=(const AudioModule&) = delete;

    // False when running silent.
    bool audible() const { return device_ != nullptr; }

    // Used by AudioSource.
    void Play(AudioSource& source, const AudioClip& clip, bool loop, float volume);
    void PlayOneShot(AudioSource& source, const AudioClip& clip, float volume);
    void Stop(AudioSource& source);
    bool IsPlaying(const AudioSource& source) const;
    void Release(AudioSource& source);

    // For tests and diagnostics: the source's own channel (-1: none yet) and the channels its
    // one-shots are still playing on.
    int ChannelOf(const AudioSource& source) const;
    std::vector<int> OneShotChannelsOf(const AudioSource& source) const;
    // Applies changed source volumes now (also done once a frame).
    void SyncVolumes();

private:
    struct Device;
    struct ChannelUse {
        Handle<AudioSource> owner;  // who started what plays (or played last) on it
        bool owned = false;         // owner was set (a dead owner then reads as null)
        bool dedicated = false;     // the owner's own channel, for Play
    };
    struct SourceUse {
        Handle<AudioSource> source;
        float appliedVolume = 1;
    };

    AudioModule(World& world, std::unique_ptr<Device> device);
    static std::unique_ptr<Device> OpenDevice(std::string& why, Logger& log);
    std::shared_ptr<AudioClip> LoadClip(const std::filesystem::path& file, const std::string& assetPath);
    int FreeChannel();
    int OwnChannel(AudioSource& source);
    bool OwnedBy(int channel, const AudioSource& source) const;
    void Track(AudioSource& source, float volume);
    void HaltAll();
    static int MixVolume(float volume);

    World& world_;
    std::unique_ptr<Device> device_;
    std::vector<ChannelUse> channels_;
    std::vector<SourceUse> sources_;  // sources that have played, for the volume sync
};

}  // namespace engine
