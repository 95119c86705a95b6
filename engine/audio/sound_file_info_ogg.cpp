// The browser's ReadSoundFileInfo: the game's sounds are Ogg Vorbis, read by their headers.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "engine/audio/ogg_vorbis_info.h"
#include "engine/audio/sound_file_info.h"

namespace engine {

SoundFileInfo ReadSoundFileInfo(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open the sound file " + file.string());
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        return ReadOggVorbisInfo(bytes);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

}  // namespace engine
