#include "engine/audio/sound_file_info.h"

#include <sndfile.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

SoundFileInfo ReadSoundFileInfo(const std::filesystem::path& file) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> f(sf_open(file.c_str(), SFM_READ, &info), sf_close);
    if (!f) throw std::runtime_error(std::string("not a readable sound file (WAV or OGG): ") + sf_strerror(nullptr));
    if (info.samplerate <= 0) throw std::runtime_error("the sound file gives no sample rate");
    return {static_cast<double>(info.frames) / info.samplerate, info.samplerate, info.channels};
}

}  // namespace engine
