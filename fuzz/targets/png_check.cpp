// The server's upload check on arbitrary bytes: CheckPng either accepts a picture within the
// limits or says what is wrong with it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/png_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::uint32_t side : {8192u, 16u}) {
        server::PngLimits limits;
        limits.maxWidth = side;
        limits.maxHeight = side;
        const server::PngCheck check = server::CheckPng(bytes, limits);
        if (check.ok && (check.width == 0 || check.height == 0 || check.width > side || check.height > side))
            __builtin_trap();
        if (!check.ok && check.problem.empty()) __builtin_trap();  // a refusal says why
    }
    return 0;
}
