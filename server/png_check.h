#pragma once
// Checks that uploaded bytes are a whole, well-formed PNG picture before it is stored:
// the signature, a header that decodes, dimensions within limits, and every row of
// pixel data through to the end chunk (so a truncated upload is refused too), and nothing
// after it. Ancillary chunks (text, colour profiles) are skipped without being inflated, so
// the cost of a check is bounded by the picture's size and dimensions.

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

struct PngLimits {
    std::uint32_t maxWidth = 8192;
    std::uint32_t maxHeight = 8192;
};

struct PngCheck {
    bool ok = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string problem;  // when not ok: what is wrong, for the answer's message
};

PngCheck CheckPng(std::string_view bytes, const PngLimits& limits);

}  // namespace server
