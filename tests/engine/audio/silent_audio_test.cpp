// Sound in a silent run (headless, or no device): nothing is decoded or heard, but clips load
// with their length and every source records what it was asked to play.
#include <gtest/gtest.h>

#include "engine/audio/audio_module.h"
#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "tests/engine/audio/sound_fixtures.h"

namespace engine {
namespace {

using test::SoundWorld;

struct SilentWorld : SoundWorld {
    SilentWorld() { world->Provide(AudioModule::Create(*world, true)); }
    // SoundWorld's clock is fixed at 0.1 s a step, so five frames are 0.5 s of game time.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->Step();
    }
};

TEST(SilentAudio, SaysSoOnceAndStillLoadsTheClipsWithTheirLengths) {
    SilentWorld w;
    w.Load(test::kSoundScene);
    // The second load shows that the message belongs to the module and not to each scene that has
    // sounds.
    w.Load(test::kSoundScene);
    // Compares the whole list, so a repeated message or an unexpected one at this level fails too.
    EXPECT_EQ(w.Lines(LogLevel::Info), std::vector<std::string>{"sound: running silent (headless run)"});
    EXPECT_FALSE(w.world->Get<AudioModule>().audible());
    const AudioClip& music = *w.Source("/Music").clip;
    EXPECT_EQ(music.name, "audio/music.ogg");
    EXPECT_NEAR(music.lengthSeconds, 2.0, 1e-3);
    EXPECT_NEAR(w.Source("/Effects").clip->lengthSeconds, 0.5, 1e-3);
}

TEST(SilentAudio, RecordsPlayAndOneShotsAndFollowsTheClipLength) {
    SilentWorld w;
    w.Load(test::kSoundScene);
    AudioSource& music = w.Source("/Music");
    AudioSource& effects = w.Source("/Effects");
    // Loading alone plays nothing; playOnAwake waits for the first frame.
    EXPECT_EQ(music.plays, 0);
    w.Frames(1);
    EXPECT_EQ(music.plays, 1) << "playOnAwake plays from the first frame";
    EXPECT_EQ(music.lastPlayed, music.clip);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(effects.plays, 0);

    effects.Play();
    EXPECT_EQ(effects.plays, 1);
    EXPECT_EQ(effects.lastPlayed, effects.clip);
    const auto laugh = w.world->assets().Load<AudioClip>("audio/laugh.wav");
    // The one-shots have their own counter and their own last clip, so neither plays nor
    // lastPlayed moves, although laugh.wav is not the source's clip.
    effects.PlayOneShot(laugh);
    effects.PlayOneShot(laugh);
    EXPECT_EQ(effects.oneShots, 2);
    EXPECT_EQ(effects.lastOneShot, laugh);
    EXPECT_EQ(effects.plays, 1) << "a one-shot is not a Play";
    EXPECT_EQ(effects.lastPlayed, effects.clip);

    // Play was called between frames, so time counts from the frame just run: four more make 0.4
    // s, and the fifth reaches the clip's 0.5 s and ends it.
    w.Frames(4);
    EXPECT_TRUE(effects.isPlaying()) << "0.4 s into a 0.5 s clip";
    w.Frames(1);
    EXPECT_FALSE(effects.isPlaying()) << "the 0.5 s clip has ended";
    // The music started in the first frame and 35 frames have followed, 3.5 s in all. Its clip
    // lasts 2.0 s, so only looping keeps it playing, and the wrap does not count as another Play.
    w.Frames(30);
    EXPECT_TRUE(music.isPlaying()) << "the music loops";
    EXPECT_EQ(music.plays, 1);
    music.Stop();
    EXPECT_FALSE(music.isPlaying());
}

TEST(SilentAudio, AHiddenSourcePlaysOnAwakeOnlyOnceShown) {
    SilentWorld w;
    w.Load(R"({ "name": "s", "objects": [ { "name": "Music", "active": false, "components": [ { "type": "AudioSource",
        "fields": { "clip": "audio/music.ogg", "loop": true, "playOnAwake": true } } ] } ] })");
    // Several frames pass while the object is inactive, so the start has to be held back and not
    // merely be late by one frame.
    w.Frames(3);
    EXPECT_EQ(w.Source("/Music").plays, 0);
    // Showing the object only makes it eligible; the sound starts in the frame that follows.
    w.world->scene()->Find("/Music")->SetActive(true);
    w.Frames(1);
    EXPECT_EQ(w.Source("/Music").plays, 1);
}

TEST(SilentAudio, PlayingNothingIsAnErrorAndIsNotCounted) {
    SilentWorld w;
    // A source without a clip loads without complaint; the error comes only when it is asked to
    // play.
    w.Load(R"({ "name": "s", "objects": [ { "name": "Voice", "components": [ { "type": "AudioSource" } ] } ] })");
    AudioSource& voice = w.Source("/Voice");
    voice.Play();
    voice.PlayOneShot(nullptr);
    EXPECT_EQ(voice.plays, 0);
    EXPECT_EQ(voice.oneShots, 0);
    const auto errors = w.Lines(LogLevel::Error);
    // One line for each call, in the order of the calls, and both name the object's path so that
    // the source can be found in its scene.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("AudioSource on /Voice: Play needs a clip"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("AudioSource on /Voice: PlayOneShot was given no clip"), std::string::npos) << errors[1];
}

TEST(SilentAudio, AMissingOrBrokenSoundFileFailsTheSceneEvenWhenSilent) {
    SilentWorld w;
    // The fixture writes notes.wav as plain text, and none.ogg does not exist. Both must end in
    // the same kind of message.
    for (const char* clip : {"audio/notes.wav", "audio/none.ogg"}) {
        // The clip's path is spliced in between two raw strings, so it must hold nothing that JSON
        // would need escaped.
        const std::string scene = std::string(R"({ "name": "s", "objects": [ { "name": "Voice", "components": [
            { "type": "AudioSource", "fields": { "clip": ")") + clip + R"(" } } ] } ] })";
        try {
            w.Load(scene);
            ADD_FAILURE() << clip << " was accepted";
        } catch (const SceneError& e) {
            const std::string m = e.what();
            // The message must carry three things: the file, the field that asked for it and the
            // reason.
            EXPECT_NE(m.find(clip), std::string::npos) << m;
            EXPECT_NE(m.find("AudioSource.clip"), std::string::npos) << m;
            EXPECT_NE(m.find("not a readable sound file"), std::string::npos) << m;
        }
    }
}

// Game tests may run without any sound module: sources still record.
TEST(SilentAudio, WithoutASoundModuleSourcesStillRecord) {
    // SoundWorld itself provides no AudioModule, so what is seen here comes from the source alone.
    SoundWorld w;
    w.Load(R"({ "name": "s", "objects": [ { "name": "Voice", "components": [ { "type": "AudioSource" } ] } ] })");
    AudioSource& voice = w.Source("/Voice");
    // Made by hand and not loaded, so there is no sound data behind it; the length is what the
    // source goes by.
    voice.clip = std::make_shared<AudioClip>();
    voice.clip->lengthSeconds = 1;
    w.world->Step();
    voice.Play();
    EXPECT_EQ(voice.plays, 1);
    EXPECT_TRUE(voice.isPlaying());
    // Ten steps of 0.1 s make up the clip's whole second, and reaching the length counts as the
    // end.
    for (int i = 0; i < 10; ++i) w.world->Step();
    EXPECT_FALSE(voice.isPlaying());
}

}  // namespace
}  // namespace engine
