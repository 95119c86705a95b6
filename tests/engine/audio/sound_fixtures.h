#pragma once
// Sound files made for the tests (a quiet tone), and a world whose assets folder is a
// temporary one holding them.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "tests/harness/temp_folder.h"

namespace engine::test {

enum class SoundFormat { Wav, Ogg };
// Writes `seconds` of a mono 22.05 kHz tone.
void WriteTone(const std::filesystem::path& file, double seconds, SoundFormat format);

struct SoundWorld {
    SoundWorld();
    TempFolder assets;
    TypeRegistry types;
    std::unique_ptr<World> world;
    // Loads a scene given as JSON text.
    void Load(const std::string& json);
    AudioSource& Source(const std::string& path);
    std::vector<std::string> Lines(LogLevel level) const;
};

// The scene the tests play: background music (looping, played from the start at volume 0.3)
// and a source for effects, as the main screen has.
inline const char* kSoundScene = R"({ "name": "sound", "objects": [
    { "name": "Music", "components": [ { "type": "AudioSource",
        "fields": { "clip": "audio/music.ogg", "loop": true, "playOnAwake": true, "volume": 0.3 } } ] },
    { "name": "Effects", "components": [ { "type": "AudioSource", "fields": { "clip": "audio/cheer.wav" } } ] } ] })";

}  // namespace engine::test
