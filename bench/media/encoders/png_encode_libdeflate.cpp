#include <libdeflate.h>

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/media/png_chunks.h"
#include "bench/media/encoders/png_alternatives.h"

namespace engine::detail {

namespace {

// libdeflate level 1: its fastest real compression, and already smaller than zlib's level 3.
constexpr int kCompressionLevel = 1;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// Buffers that are written before they are read are left uninitialised: zero-filling two
// frame-sized buffers costs as much as compressing them. Pages of the output buffer beyond what
// the compressor writes are never touched, so its generous bound costs address space only.
std::unique_ptr<std::uint8_t[]> Uninitialised(std::size_t size) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(size);
}

std::vector<std::uint8_t> Encode(const Picture& picture) {
    const std::size_t stride = picture.Stride();
    const auto height = static_cast<std::size_t>(picture.Height());
    if (height > std::numeric_limits<std::size_t>::max() / (stride + 1)) return {};

    // libdeflate compresses one whole buffer, so the scanlines are laid out as the format stores
    // them: each row led by its filter type, 0 (none).
    const std::size_t rawSize = (stride + 1) * height;
    const std::unique_ptr<std::uint8_t[]> raw = Uninitialised(rawSize);
    for (int y = 0; y < picture.Height(); ++y) {
        std::uint8_t* row = raw.get() + static_cast<std::size_t>(y) * (stride + 1);
        row[0] = 0;
        std::memcpy(row + 1, picture.Row(y).data(), stride);
    }

    Compressor compressor(libdeflate_alloc_compressor(kCompressionLevel));
    if (!compressor) return {};
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rawSize);
    const std::unique_ptr<std::uint8_t[]> zlib = Uninitialised(bound);
    const std::size_t zlibSize =
        libdeflate_zlib_compress(compressor.get(), raw.get(), rawSize, zlib.get(), bound);
    if (zlibSize == 0) return {};
    return WrapInPng(picture, {zlib.get(), zlibSize});
}

}  // namespace

std::vector<std::uint8_t> EncodePngWithLibdeflate(const Picture& picture) {
    try {
        return Encode(picture);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace engine::detail
