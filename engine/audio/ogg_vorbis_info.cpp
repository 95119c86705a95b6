#include "engine/audio/ogg_vorbis_info.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace engine {

namespace {
constexpr std::size_t kPageHeader = 27;  // "OggS", version, flags, granule, serial, sequence, CRC, segments

std::uint64_t LittleEndian(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

struct Page {
    std::uint64_t granule = 0;
    std::uint32_t serial = 0;
    std::size_t body = 0, bodySize = 0, next = 0;
};

// The page that starts at `at`, or nothing when the bytes there are not a whole page.
std::optional<Page> PageAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (bytes.size() - at < kPageHeader || std::memcmp(bytes.data() + at, "OggS", 4) != 0) return std::nullopt;
    const std::uint8_t* h = bytes.data() + at;
    const std::size_t segments = h[26];
    if (bytes.size() - at - kPageHeader < segments) return std::nullopt;
    Page page;
    page.granule = LittleEndian(h + 6, 8);
    page.serial = static_cast<std::uint32_t>(LittleEndian(h + 14, 4));
    page.body = at + kPageHeader + segments;
    for (std::size_t i = 0; i < segments; ++i) page.bodySize += h[kPageHeader + i];
    if (bytes.size() - page.body < page.bodySize) return std::nullopt;
    page.next = page.body + page.bodySize;
    return page;
}
}  // namespace

SoundFileInfo ReadOggVorbisInfo(std::span<const std::uint8_t> bytes) {
    const auto first = PageAt(bytes, 0);
    if (!first) throw std::runtime_error("not an Ogg file (no Ogg page at its start)");
    // Identification header: type 1, "vorbis", version (4 bytes), channels (1), sample rate (4).
    const std::uint8_t* id = bytes.data() + first->body;
    if (first->bodySize < 16 || id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0)
        throw std::runtime_error("an Ogg file that is not Vorbis (only Ogg Vorbis sounds are read)");
    SoundFileInfo info;
    info.channels = id[11];
    info.sampleRate = static_cast<int>(LittleEndian(id + 12, 4));
    if (info.sampleRate <= 0 || info.channels <= 0) throw std::runtime_error("the Vorbis header gives no sample rate or channels");
    // The last whole page of the same stream carries the number of samples in the file. A
    // granule of all ones means "no packet ends on this page".
    std::uint64_t samples = 0;
    for (auto page = first; page; page = PageAt(bytes, page->next)) {
        if (page->serial == first->serial && page->granule != ~std::uint64_t{0}) samples = page->granule;
        if (page->next == bytes.size()) break;
    }
    info.lengthSeconds = static_cast<double>(samples) / info.sampleRate;
    return info;
}

}  // namespace engine
