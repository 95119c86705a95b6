#pragma once
// Reads a sound file's header (PCM WAV, Ogg Vorbis) without decoding it: how long it plays.
// Used for clip lengths, also when the game runs silent and decodes nothing.
#include <filesystem>

namespace engine {

struct SoundFileInfo {
    double lengthSeconds = 0;
    int sampleRate = 0;
    int channels = 0;
};

// Throws std::runtime_error saying why the file cannot be read as sound.
SoundFileInfo ReadSoundFileInfo(const std::filesystem::path& file);

}  // namespace engine
