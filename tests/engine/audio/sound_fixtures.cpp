/*
 * Writes short tones with libsndfile and builds a world that plays them. The constructor fills the
 * temporary assets folder, registers AudioSource, and then creates the world with that folder as
 * its root and a fixed 0.1 s clock, so tests can count time in frames. Load puts a scene into that
 * world at once, and Source looks objects up in the scene loaded last. Lines picks one level out
 * of the world's log.
 */
#include "tests/engine/audio/sound_fixtures.h"

#include <sndfile.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/scene_loader.h"

namespace engine::test {

void WriteTone(const std::filesystem::path& file, double seconds, SoundFormat format) {
    std::filesystem::create_directories(file.parent_path());
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = format == SoundFormat::Wav ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16) : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
    // There is one channel, so samples equal frames: 0.5 s * 22050 gives 11025. A fraction of a
    // sample is cut off.
    std::vector<short> samples(static_cast<std::size_t>(seconds * info.samplerate));
    // The peak of 2000 is far below the 16-bit limit of 32767, and 0.12 radians a sample makes
    // about 421 Hz.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(2000 * std::sin(static_cast<double>(i) * 0.12));
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

SoundWorld::SoundWorld() {
    WriteTone(assets / "audio/music.ogg", 2.0, SoundFormat::Ogg);
    WriteTone(assets / "audio/cheer.wav", 0.5, SoundFormat::Wav);
    WriteTone(assets / "audio/laugh.wav", 3.0, SoundFormat::Wav);
    WriteTextFile(assets / "audio/notes.wav", "this is not a sound");
    types.Register<AudioSource>();
    World::Options o;
    o.clock = Clock::Fixed(0.1);
    o.log.toStderr = false;
    o.assetsRoot = assets.Path();
    // The header declares world after assets and types, so it is destroyed before the folder and
    // the registry it was built with.
    world = std::make_unique<World>(types, o);
}

void SoundWorld::Load(const std::string& json) { world->LoadSceneNow(SceneDocument{Json::parse(json), "sound.json"}); }

AudioSource& SoundWorld::Source(const std::string& path) {
    SceneObject* o = world->scene()->Find(path);
    // Throws for a missing object and for one without the component, so a mistyped path fails the
    // test by name instead of through a null pointer.
    if (!o || !o->GetComponent<AudioSource>()) throw std::runtime_error("no audio source at " + path);
    return *o->GetComponent<AudioSource>();
}

std::vector<std::string> SoundWorld::Lines(LogLevel level) const {
    std::vector<std::string> out;
    for (auto& l : world->log().Lines())
        if (l.level == level) out.push_back(l.text);
    return out;
}

}  // namespace engine::test
