#pragma once
// Reads an Ogg Vorbis file's length, sample rate and channels from its pages' headers, without
// decoding a sample: the identification header gives the rate and channels, the last page's
// granule position the number of samples.
#include <cstdint>
#include <span>

#include "engine/audio/sound_file_info.h"

namespace engine {

// Throws std::runtime_error saying what in the bytes is not Ogg Vorbis.
SoundFileInfo ReadOggVorbisInfo(std::span<const std::uint8_t> bytes);

}  // namespace engine
