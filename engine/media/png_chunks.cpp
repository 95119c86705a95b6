#include "engine/media/png_chunks.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>

namespace engine::detail {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Decoders accept any IDAT size; splitting keeps each chunk far below the format's 2^31-1 limit
// for pictures of any size.
constexpr std::size_t kMaxIdatBytes = 256 * 1024;

void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// length, type, data, then the CRC-32 of type and data.
void AppendChunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
    PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const auto* typeBytes = reinterpret_cast<const std::uint8_t*>(type);
    out.insert(out.end(), typeBytes, typeBytes + 4);
    out.insert(out.end(), data.begin(), data.end());
    std::uint32_t crc = libdeflate_crc32(0, typeBytes, 4);
    // libdeflate_crc32 given a null buffer restarts at the initial value, and an empty span's
    // data() may be null (IEND has no data).
    if (!data.empty()) crc = libdeflate_crc32(crc, data.data(), data.size());
    PutBigEndian32(out, crc);
}

}  // namespace

std::vector<std::uint8_t> WrapInPng(const Picture& picture, std::span<const std::uint8_t> zlibStream) {
    const std::size_t idatChunks =
        std::max<std::size_t>(1, (zlibStream.size() + kMaxIdatBytes - 1) / kMaxIdatBytes);
    std::vector<std::uint8_t> out(kPngSignature.begin(), kPngSignature.end());
    out.reserve(kPngSignature.size() + 25 + zlibStream.size() + 12 * idatChunks + 12);

    const auto width = static_cast<std::uint32_t>(picture.Width());
    const auto height = static_cast<std::uint32_t>(picture.Height());
    const std::array<std::uint8_t, 13> header = {
        static_cast<std::uint8_t>(width >> 24),
        static_cast<std::uint8_t>(width >> 16),
        static_cast<std::uint8_t>(width >> 8),
        static_cast<std::uint8_t>(width),
        static_cast<std::uint8_t>(height >> 24),
        static_cast<std::uint8_t>(height >> 16),
        static_cast<std::uint8_t>(height >> 8),
        static_cast<std::uint8_t>(height),
        8,
        6,
        0,
        0,
        0,  // 8-bit RGBA, deflate, adaptive filtering, no interlace
    };
    AppendChunk(out, "IHDR", header);

    for (std::size_t at = 0; at < zlibStream.size(); at += kMaxIdatBytes) {
        AppendChunk(out, "IDAT", zlibStream.subspan(at, std::min(kMaxIdatBytes, zlibStream.size() - at)));
    }
    AppendChunk(out, "IEND", {});
    return out;
}

}  // namespace engine::detail
