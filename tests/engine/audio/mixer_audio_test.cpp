// Sound through SDL_mixer on a real (dummy-driver) device: channels, replacement, one-shots and
// volume as the mixer sees them.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/audio/audio_module.h"
#include "engine/audio/mixer_clip.h"
#include "tests/engine/audio/sound_fixtures.h"

namespace engine {
namespace {

using test::SoundWorld;

// The dummy driver needs no sound card; CTest sets it, this makes a direct run work too.
struct DummyDriver {
    // A driver already named in the environment is kept, so a run can still pick another one.
    DummyDriver() {
        if (!std::getenv("SDL_AUDIODRIVER")) {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // Remembers that this object made the variable, so the destructor removes only its own
            // setting and leaves one that came from outside.
            set_ = true;
        }
    }
    ~DummyDriver() {
        if (set_) unsetenv("SDL_AUDIODRIVER");
    }
    bool set_ = false;
};

// The order of the bases matters: DummyDriver is built first, so the variable is in place before
// the constructor body creates the module, and it is destroyed last, after SoundWorld has taken
// the world down.
struct AudibleWorld : DummyDriver, SoundWorld {
    AudibleWorld() {
        module = &world->Provide(AudioModule::Create(*world, false));
        // Drops what was logged while the world and the module were set up, so a test that reads
        // the log sees only its own lines.
        world->log().Clear();
    }
    // Gives null both for a clip that is not a MixerClip and for one without a chunk. The tests
    // compare this pointer with Mix_GetChunk to tell which clip a channel holds.
    Mix_Chunk* ChunkOf(const std::shared_ptr<AudioClip>& clip) {
        auto* m = dynamic_cast<MixerClip*>(clip.get());
        return m ? m->chunk.get() : nullptr;
    }
    AudioModule* module;
};

TEST(MixerAudio, ClipsAreDecodedForTheDevice) {
    AudibleWorld w;
    ASSERT_TRUE(w.module->audible()) << "the dummy driver should open";
    w.Load(test::kSoundScene);
    for (const char* path : {"/Music", "/Effects"}) {
        const auto& clip = w.Source(path).clip;
        EXPECT_NE(w.ChunkOf(clip), nullptr) << path;
    }
    // The scene gives Effects cheer.wav, which the fixture writes 0.5 s long.
    EXPECT_NEAR(w.Source("/Effects").clip->lengthSeconds, 0.5, 1e-3);
}

TEST(MixerAudio, PlayReplacesOnTheSourcesOwnChannelAndOneShotsOverlap) {
    AudibleWorld w;
    ASSERT_TRUE(w.module->audible());
    w.Load(test::kSoundScene);
    // The music has playOnAwake, which takes effect in the first frame and not at load, so it
    // needs this step before it has a channel to ask for.
    w.world->Step();
    AudioSource& music = w.Source("/Music");
    AudioSource& effects = w.Source("/Effects");
    const int m = w.module->ChannelOf(music);
    ASSERT_GE(m, 0);
    EXPECT_TRUE(music.isPlaying());

    const auto laugh = w.world->assets().Load<AudioClip>("audio/laugh.wav");
    effects.loop = true;  // the test must not depend on how fast the device plays
    effects.Play();
    const int e = w.module->ChannelOf(effects);
    ASSERT_GE(e, 0);
    EXPECT_NE(e, m);
    effects.PlayOneShot(laugh);
    effects.PlayOneShot(laugh);
    const auto shots = w.module->OneShotChannelsOf(effects);
    // The same clip twice must give two channels: the second one-shot neither restarts nor
    // replaces the first.
    ASSERT_EQ(shots.size(), 2u);
    for (int s : shots) {
        EXPECT_NE(s, e);
        EXPECT_NE(s, m);
        // Compares pointers, so the channel must hold the very chunk of the loaded clip and not
        // merely an equal sound.
        EXPECT_EQ(Mix_GetChunk(s), w.ChunkOf(laugh));
    }
    EXPECT_TRUE(effects.isPlaying()) << "one-shots do not interrupt";
    EXPECT_EQ(Mix_GetChunk(e), w.ChunkOf(effects.clip));

    // The new clip takes the place of cheer.wav on channel e, so the chunk found there below shows
    // whether Play replaced the sound or started another one elsewhere.
    effects.clip = laugh;
    effects.Play();
    EXPECT_EQ(w.module->ChannelOf(effects), e) << "Play replaces on the same channel";
    EXPECT_EQ(Mix_GetChunk(e), w.ChunkOf(laugh));
    EXPECT_EQ(w.module->OneShotChannelsOf(effects).size(), 2u) << "and leaves the one-shots playing";
    EXPECT_TRUE(music.isPlaying()) << "other sources are untouched";
}

TEST(MixerAudio, VolumeAppliesToTheSourceAndItsOneShotsWithinTheFrame) {
    AudibleWorld w;
    ASSERT_TRUE(w.module->audible());
    w.Load(test::kSoundScene);
    w.world->Step();
    AudioSource& music = w.Source("/Music");
    AudioSource& effects = w.Source("/Effects");
    const int m = w.module->ChannelOf(music);
    // A volume of -1 makes Mix_Volume report the channel's volume without changing it. 0.3 * 128
    // is 38.4, which arrives as the whole number 38.
    EXPECT_EQ(Mix_Volume(m, -1), 38) << "0.3 of the mixer's 128";

    const auto laugh = w.world->assets().Load<AudioClip>("audio/laugh.wav");
    effects.loop = true;
    effects.Play();
    effects.PlayOneShot(laugh);
    const int e = w.module->ChannelOf(effects);
    const int s = w.module->OneShotChannelsOf(effects).at(0);
    // The scene sets no volume for Effects, so the source and its one-shot both play at the
    // mixer's full 128.
    EXPECT_EQ(Mix_Volume(e, -1), 128);
    EXPECT_EQ(Mix_Volume(s, -1), 128);

    music.volume = 0;  // the game's sound toggle
    effects.volume = 0.5f;
    // The volumes above are plain assignments; this step carries them to the mixer. 0.5 * 128
    // gives 64, on the one-shot's channel as well as on the source's own.
    w.world->Step();
    EXPECT_EQ(Mix_Volume(m, -1), 0);
    EXPECT_EQ(Mix_Volume(e, -1), 64);
    EXPECT_EQ(Mix_Volume(s, -1), 64);
    EXPECT_TRUE(music.isPlaying()) << "silenced, the music still runs";
    // Needs no new Play: the channel kept running at volume 0, so the next step brings it back to
    // 38.
    music.volume = 0.3f;
    w.world->Step();
    EXPECT_EQ(Mix_Volume(m, -1), 38);
}

TEST(MixerAudio, StopAndTheEndOfTheSceneQuietTheSources) {
    AudibleWorld w;
    ASSERT_TRUE(w.module->audible());
    w.Load(test::kSoundScene);
    w.world->Step();
    AudioSource& effects = w.Source("/Effects");
    effects.loop = true;
    effects.Play();
    effects.PlayOneShot(w.world->assets().Load<AudioClip>("audio/laugh.wav"));
    // Both channel numbers are taken while the sounds play, so the mixer itself can be asked about
    // them after Stop.
    const int e = w.module->ChannelOf(effects);
    const int s = w.module->OneShotChannelsOf(effects).at(0);
    effects.Stop();
    EXPECT_FALSE(effects.isPlaying());
    EXPECT_EQ(Mix_Playing(e), 0);
    EXPECT_EQ(Mix_Playing(s), 0);

    const int m = w.module->ChannelOf(w.Source("/Music"));
    // Without this the check for 0 after the scene change would also pass for music that had never
    // played.
    ASSERT_EQ(Mix_Playing(m), 1);
    w.Load(R"({ "name": "empty", "objects": [] })");
    EXPECT_EQ(Mix_Playing(m), 0) << "the music's source is gone with its scene";
}

TEST(MixerAudio, ASecondWorldInTheSameProcessRunsSilent) {
    AudibleWorld first;
    ASSERT_TRUE(first.module->audible());
    // A plain SoundWorld, because AudibleWorld would clear the log line this test looks for. The
    // first world must stay alive meanwhile, since it is the one holding the device.
    SoundWorld second;
    AudioModule& other = second.world->Provide(AudioModule::Create(*second.world, false));
    EXPECT_FALSE(other.audible());
    const auto info = second.Lines(LogLevel::Info);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info[0].find("running silent: the sound device is already in use"), std::string::npos) << info[0];
}

}  // namespace
}  // namespace engine
