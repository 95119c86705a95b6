/*
 * Owns the sound device for a world and shares out its mixer channels among audio sources. Entry i
 * of `channels_` describes mixer channel i, so the vector is resized with whatever count the mixer
 * reports. Play and PlayOneShot first claim a channel, then record the volume in `sources_`, set
 * it on the channel and start the sound. A hook in the render phase later compares each recorded
 * volume with the source's current one and drops dead owners; another clears everything when a
 * scene unloads. When no device is open both lists stay empty, and playback calls do nothing.
 */
#include "engine/audio/audio_module.h"

#include <SDL.h>
#include <SDL_mixer.h>
#ifndef __EMSCRIPTEN__
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/audio/audio_source.h"
#include "engine/audio/mixer_clip.h"
#include "engine/audio/sound_file_info.h"
#include "engine/core/world.h"

namespace engine {

namespace {
constexpr int kFirstChannels = 16;
constexpr int kMostChannels = 64;

#ifndef __EMSCRIPTEN__
// ALSA prints its own lines ("ALSA lib ...: Unknown PCM default") to stderr whenever SDL tries a
// device that is not there; the module says in one line of its own why it runs silent instead.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif
}  // namespace

// The open device: SDL's audio subsystem, SDL_mixer's decoders and the mixer, closed in the
// reverse order of opening.
struct AudioModule::Device {
    // Each flag is set only once its stage has been opened, so a Device dropped halfway through
    // OpenDevice closes just the stages it reached.
    bool sdlAudio = false, decoders = false, mixer = false;
    ~Device() {
        if (mixer) {
            Mix_HaltChannel(-1);
            Mix_CloseAudio();
        }
        if (decoders) Mix_Quit();
        if (sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

std::unique_ptr<AudioModule> AudioModule::Create(World& world, bool headless) {
    std::unique_ptr<Device> device;
    if (headless) {
        world.log().Info("sound: running silent (headless run)");
    } else {
        std::string why;
        device = OpenDevice(why, world.log());
        if (!device) world.log().Info("sound: running silent: " + why);
    }
    std::unique_ptr<AudioModule> module(new AudioModule(world, std::move(device)));
    // The loader and both hooks keep this raw pointer. Moving the unique_ptr to the caller does
    // not move the object, but the module must live as long as the world may call them.
    AudioModule* m = module.get();
    world.assets().RegisterLoader<AudioClip>(
        [m](const std::filesystem::path& file, const std::string& assetPath) { return m->LoadClip(file, assetPath); });
    world.AddHook(Phase::Render, [m] { m->SyncVolumes(); });
    world.AddHook(Phase::SceneUnloaded, [m] { m->HaltAll(); });
    return module;
}

std::unique_ptr<AudioModule::Device> AudioModule::OpenDevice(std::string& why, Logger& log) {
    auto d = std::make_unique<Device>();
#ifndef __EMSCRIPTEN__
    // The handler belongs to the process's one libasound, the one SDL loads for its ALSA driver.
    snd_lib_error_set_handler(IgnoreAlsaMessage);
#endif
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = std::string("SDL cannot start its audio (") + SDL_GetError() + "); set SDL_AUDIODRIVER to choose a driver";
        return nullptr;
    }
    d->sdlAudio = true;
    // SDL_mixer has one device per process; a second world (as in some tests) stays silent
    // rather than sharing the first one's channels.
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) {
        // Returning here leaves `mixer` false, so this Device's destructor does not close the
        // mixer that the other world is using. SDL counts subsystem starts, so its own audio start
        // is undone without ending the other's.
        why = "the sound device is already in use by another world of this process";
        return nullptr;
    }
    const int decoders = Mix_Init(MIX_INIT_OGG);
    d->decoders = true;
    // Missing OGG support is logged but does not fail the opening, because WAV clips can still
    // play.
    if (!(decoders & MIX_INIT_OGG)) log.Error(std::string("sound: OGG clips cannot be decoded: ") + Mix_GetError());
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        why = std::string("cannot open the sound device (") + Mix_GetError() + "); set SDL_AUDIODRIVER to choose a driver";
        return nullptr;
    }
    d->mixer = true;
    Mix_AllocateChannels(kFirstChannels);
    return d;
}

AudioModule::AudioModule(World& world, std::unique_ptr<Device> device) : world_(world), device_(std::move(device)) {
    // Asking for -1 channels changes nothing and returns the current count.
    if (device_) channels_.resize(static_cast<std::size_t>(Mix_AllocateChannels(-1)));
}

AudioModule::~AudioModule() = default;

std::shared_ptr<AudioClip> AudioModule::LoadClip(const std::filesystem::path& file, const std::string& assetPath) {
    // The header is read in both modes, so a broken or missing file fails a silent run too.
    const SoundFileInfo info = ReadSoundFileInfo(file);
    std::shared_ptr<AudioClip> clip;
    if (device_) {
        // Mix_LoadWAV converts the samples to the open device's format, so it can only run with a
        // device. The length still comes from the header, which gives both modes the same value.
        MixChunkPtr chunk(Mix_LoadWAV(file.c_str()));
        if (!chunk) throw std::runtime_error(std::string("SDL_mixer cannot decode it: ") + Mix_GetError());
        clip = std::make_shared<MixerClip>(std::move(chunk));
    } else {
        clip = std::make_shared<AudioClip>();
    }
    clip->name = assetPath;
    clip->lengthSeconds = info.lengthSeconds;
    return clip;
}

// Maps 0..1 to the mixer's 0..128: 0.5 gives 64, and 1.5 is capped at 128. Negative input has to
// become 0, because Mix_Volume takes a negative number as a query and would leave the old volume
// in place.
int AudioModule::MixVolume(float volume) {
    if (!(volume > 0)) return 0;  // also NaN
    return static_cast<int>(std::lround(std::min(volume, 1.0f) * MIX_MAX_VOLUME));
}

bool AudioModule::OwnedBy(int channel, const AudioSource& source) const {
    const ChannelUse& u = channels_[static_cast<std::size_t>(channel)];
    return u.owned && u.owner.Get() == &source;
}

// Returns a channel that is neither reserved nor sounding, or -1. Finished one-shots need no
// cleanup, since their channel counts as free once the mixer stops playing it.
int AudioModule::FreeChannel() {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        ChannelUse& u = channels_[i];
        const int ch = static_cast<int>(i);
        if (u.dedicated && !u.owner) {  // the owner is gone: its channel is free again
            Mix_HaltChannel(ch);
            u = {};
        }
        if (!u.dedicated && !Mix_Playing(ch)) return ch;
    }
    const int have = static_cast<int>(channels_.size());
    if (have >= kMostChannels) return -1;
    // Doubles up to the limit: with 16 channels all taken, 32 are requested and channel 16, the
    // first new one, is returned. At 64 the search has already given up.
    const int want = std::min(kMostChannels, std::max(have * 2, kFirstChannels));
    channels_.resize(static_cast<std::size_t>(Mix_AllocateChannels(want)));
    return static_cast<int>(channels_.size()) > have ? have : -1;
}

// The channel stays reserved after its sound ends or is stopped, so later Plays of the same source
// find it again and one-shots cannot take it.
int AudioModule::OwnChannel(AudioSource& source) {
    for (std::size_t i = 0; i < channels_.size(); ++i)
        if (channels_[i].dedicated && OwnedBy(static_cast<int>(i), source)) return static_cast<int>(i);
    const int ch = FreeChannel();
    if (ch >= 0) channels_[static_cast<std::size_t>(ch)] = {Handle<AudioSource>(source), true, true};
    return ch;
}

void AudioModule::Track(AudioSource& source, float volume) {
    for (auto& s : sources_)
        if (s.source.Get() == &source) {
            s.appliedVolume = volume;
            return;
        }
    // Dead entries are dropped before adding, so the list does not grow with sources that are
    // gone.
    std::erase_if(sources_, [](const SourceUse& s) { return !s.source; });
    sources_.push_back({Handle<AudioSource>(source), volume});
}

void AudioModule::Play(AudioSource& source, const AudioClip& clip, bool loop, float volume) {
    const auto* mixed = dynamic_cast<const MixerClip*>(&clip);
    if (!device_ || !mixed) return;
    const int ch = OwnChannel(source);
    if (ch < 0) {
        world_.log().Error("sound: cannot play " + clip.name + ": all " + std::to_string(kMostChannels) + " channels are busy");
        return;
    }
    Track(source, volume);
    // A channel keeps the volume of its previous user, so it is set before the new sound starts.
    Mix_Volume(ch, MixVolume(volume));
    // Playing on a busy channel replaces what it played.
    if (Mix_PlayChannel(ch, mixed->chunk.get(), loop ? -1 : 0) < 0)
        world_.log().Error("sound: cannot play " + clip.name + ": " + Mix_GetError());
}

void AudioModule::PlayOneShot(AudioSource& source, const AudioClip& clip, float volume) {
    const auto* mixed = dynamic_cast<const MixerClip*>(&clip);
    if (!device_ || !mixed) return;
    const int ch = FreeChannel();
    if (ch < 0) {
        world_.log().Error("sound: cannot play " + clip.name + ": all " + std::to_string(kMostChannels) + " channels are busy");
        return;
    }
    // Not dedicated: the record ties the sound to its source for Stop and volume changes, while
    // FreeChannel may hand the channel out again as soon as it falls silent.
    channels_[static_cast<std::size_t>(ch)] = {Handle<AudioSource>(source), true, false};
    Track(source, volume);
    Mix_Volume(ch, MixVolume(volume));
    if (Mix_PlayChannel(ch, mixed->chunk.get(), 0) < 0)
        world_.log().Error("sound: cannot play " + clip.name + ": " + Mix_GetError());
}

// Halts the sounds but keeps the ownership records, so the source's reserved channel remains its
// own.
void AudioModule::Stop(AudioSource& source) {
    if (!device_) return;
    for (std::size_t i = 0; i < channels_.size(); ++i)
        if (OwnedBy(static_cast<int>(i), source)) Mix_HaltChannel(static_cast<int>(i));
}

// Looks at the reserved channel alone; one-shots still sounding do not count.
bool AudioModule::IsPlaying(const AudioSource& source) const {
    const int ch = ChannelOf(source);
    return ch >= 0 && Mix_Playing(ch);
}

void AudioModule::Release(AudioSource& source) {
    // Must come before the records are cleared, since they are what tells which channels to halt.
    Stop(source);
    for (std::size_t i = 0; i < channels_.size(); ++i)
        if (OwnedBy(static_cast<int>(i), source)) channels_[i] = {};
    std::erase_if(sources_, [&](const SourceUse& s) { return !s.source || s.source.Get() == &source; });
}

int AudioModule::ChannelOf(const AudioSource& source) const {
    if (!device_) return -1;
    for (std::size_t i = 0; i < channels_.size(); ++i)
        if (channels_[i].dedicated && OwnedBy(static_cast<int>(i), source)) return static_cast<int>(i);
    return -1;
}

std::vector<int> AudioModule::OneShotChannelsOf(const AudioSource& source) const {
    std::vector<int> out;
    if (!device_) return out;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const int ch = static_cast<int>(i);
        if (!channels_[i].dedicated && OwnedBy(ch, source) && Mix_Playing(ch)) out.push_back(ch);
    }
    return out;
}

void AudioModule::SyncVolumes() {
    if (!device_) return;
    // Sounds of destroyed sources stop with them.
    for (std::size_t i = 0; i < channels_.size(); ++i)
        if (channels_[i].owned && !channels_[i].owner) {
            Mix_HaltChannel(static_cast<int>(i));
            channels_[i] = {};
        }
    std::erase_if(sources_, [](const SourceUse& s) { return !s.source; });
    for (auto& use : sources_) {
        // Dereferencing is valid because entries with a dead source were erased just above.
        AudioSource& s = *use.source;
        if (s.volume == use.appliedVolume) continue;
        use.appliedVolume = s.volume;
        const int v = MixVolume(s.volume);
        for (std::size_t i = 0; i < channels_.size(); ++i)
            if (OwnedBy(static_cast<int>(i), s)) Mix_Volume(static_cast<int>(i), v);
    }
}

void AudioModule::HaltAll() {
    if (!device_) return;
    Mix_HaltChannel(-1);
    // Reservations go too: a source that outlives the unload gets a new channel at its next Play.
    for (auto& u : channels_) u = {};
    sources_.clear();
}

}  // namespace engine
