// Sound file headers read directly, with no sound library: the RIFF chunks of a PCM WAV file, and
// for Ogg Vorbis the identification header on the first page and the granule position (the
// stream's sample count) on the stream's last page. Nothing is decoded.
#include "engine/audio/sound_file_info.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

namespace {

constexpr const char* kNotSound = "not a readable sound file (WAV or Ogg Vorbis): ";

[[noreturn]] void Refuse(const std::string& why) {
    throw std::runtime_error(kNotSound + why);
}

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint64_t Le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

// Reads exactly `count` bytes at `offset`; false when the file is shorter.
bool ReadAt(std::ifstream& in, std::uint64_t offset, unsigned char* into, std::size_t count) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return in.gcount() == static_cast<std::streamsize>(count);
}

SoundFileInfo ReadWav(std::ifstream& in, std::uint64_t fileSize) {
    int channels = 0, sampleRate = 0, blockAlign = 0;
    std::uint64_t offset = 12;
    unsigned char chunk[8];
    while (offset + 8 <= fileSize && ReadAt(in, offset, chunk, sizeof chunk)) {
        const std::uint32_t size = Le32(chunk + 4);
        const std::uint64_t body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < sizeof fmt || !ReadAt(in, body, fmt, sizeof fmt)) Refuse("the WAV format chunk is cut short");
            channels = Le16(fmt + 2);
            sampleRate = static_cast<int>(std::min<std::uint32_t>(Le32(fmt + 4), 0x7fffffff));
            blockAlign = Le16(fmt + 12);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (channels == 0 || blockAlign == 0) Refuse("the WAV data comes before its format, or the format is empty");
            if (sampleRate <= 0) throw std::runtime_error("the sound file gives no sample rate");
            // A data chunk left unfinished by a writer that stopped holds what is really there.
            const std::uint64_t bytes = std::min<std::uint64_t>(size, fileSize - body);
            const auto frames = static_cast<double>(bytes / static_cast<std::uint64_t>(blockAlign));
            return {frames / sampleRate, sampleRate, channels};
        }
        offset = body + size + (size & 1);  // chunks are padded to an even length
    }
    Refuse("the WAV file has no format or no data chunk");
}

// An Ogg page header: "OggS", version, type, granule position, serial number, sequence number,
// checksum, segment count, then the segment table.
constexpr std::size_t kPageHeader = 27;
constexpr std::uint64_t kNoGranule = ~std::uint64_t{0};

// The last granule position of the stream `serial`: the number of samples it holds. Pages are
// looked for from the end of the file backwards, a block at a time.
std::uint64_t LastGranule(std::ifstream& in, std::uint64_t fileSize, std::uint32_t serial) {
    constexpr std::size_t kBlock = 64 * 1024;
    std::vector<unsigned char> block;
    std::uint64_t end = fileSize;
    while (end > 0) {
        // Blocks overlap by a page header, so one cut by a block's edge is seen whole in the next.
        const std::uint64_t start = end > kBlock ? end - kBlock : 0;
        const std::uint64_t stop = std::min(fileSize, end + kPageHeader);
        block.resize(static_cast<std::size_t>(stop - start));
        if (!ReadAt(in, start, block.data(), block.size())) Refuse("the Ogg file could not be read to its end");
        for (std::size_t i = static_cast<std::size_t>(end - start); i-- > 0;) {
            if (i + kPageHeader > block.size() || std::memcmp(&block[i], "OggS", 4) != 0 || block[i + 4] != 0) continue;
            const unsigned char* page = &block[i];
            if (Le32(page + 14) != serial) continue;
            const std::uint64_t granule = Le64(page + 6);
            if (granule != kNoGranule) return granule;
        }
        end = start;
    }
    Refuse("the Ogg stream has no page that ends a packet");
}

SoundFileInfo ReadOggVorbis(std::ifstream& in, std::uint64_t fileSize) {
    std::array<unsigned char, kPageHeader + 255> head{};
    if (!ReadAt(in, 0, head.data(), kPageHeader) || head[4] != 0) Refuse("the Ogg page header is damaged");
    const std::size_t segments = head[26];
    if (!ReadAt(in, kPageHeader, head.data() + kPageHeader, segments)) Refuse("the first Ogg page is cut short");
    // The identification header: packet type 1, "vorbis", version, channels, sample rate, ...
    unsigned char id[16];
    if (segments == 0 || !ReadAt(in, kPageHeader + segments, id, sizeof id)) Refuse("the first Ogg page is cut short");
    if (id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0) {
        Refuse("the Ogg stream is not Vorbis (only Ogg Vorbis sound is played)");
    }
    if (Le32(id + 7) != 0) Refuse("the Vorbis version is not 0");
    const int channels = id[11];
    const std::uint32_t rate = Le32(id + 12);
    if (rate == 0 || rate > 0x7fffffff) throw std::runtime_error("the sound file gives no sample rate");
    if (channels == 0) Refuse("the Vorbis stream has no channels");
    const std::uint64_t samples = LastGranule(in, fileSize, Le32(head.data() + 14));
    const int sampleRate = static_cast<int>(rate);
    return {static_cast<double>(samples) / sampleRate, sampleRate, channels};
}

}  // namespace

SoundFileInfo ReadSoundFileInfo(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Refuse("cannot open " + file.string());
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) Refuse("cannot read " + file.string());
    const auto fileSize = static_cast<std::uint64_t>(size);
    unsigned char magic[12] = {};
    if (!ReadAt(in, 0, magic, sizeof magic)) Refuse("the file is too short to be sound");
    if (std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0) return ReadWav(in, fileSize);
    if (std::memcmp(magic, "OggS", 4) == 0) return ReadOggVorbis(in, fileSize);
    Refuse("the file starts like neither a WAV (RIFF) nor an Ogg file");
}

}  // namespace engine
