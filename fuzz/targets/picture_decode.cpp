// The wall's picture download: DecodePicture on arbitrary bytes (PNG and JPEG paths), with the
// default limits and with a small one, checking that what it returns matches its own size.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/media/picture_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const std::uint64_t maxPixels : {std::uint64_t{4096} * 4096, std::uint64_t{64} * 64}) {
        engine::DecodeLimits limits;
        limits.maxPixels = maxPixels;
        if (const std::optional<engine::Picture> picture = engine::DecodePicture(bytes, limits)) {
            const auto pixels = static_cast<std::uint64_t>(picture->Width()) * picture->Height();
            if (pixels > maxPixels) __builtin_trap();
        }
    }
    return 0;
}
