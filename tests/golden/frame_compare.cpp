/*
 * Measures how far a rendered frame is from its reference and draws where. Counting and drawing
 * use the same per-pixel step and the same strict threshold, so the magenta pixels are exactly
 * those counted as differing. Pictures of unequal size are never compared pixel by pixel. PNG
 * reading and writing sit alongside, with a missing file an empty result on reading and a failed
 * write an exception.
 */
#include "tests/golden/frame_compare.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "engine/core/schema.h"
#include "engine/media/picture_decode.h"
#include "engine/media/png_encode.h"

namespace golden {

namespace {

// The largest single channel difference, not the sum: (10, 20, 30, 255) against (12, 15, 30, 255)
// gives 5.
int LargestStep(engine::Pixel a, engine::Pixel b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// Alpha is set to 255 rather than divided, so the dimmed picture stays opaque.
engine::Pixel Dimmed(engine::Pixel p) {
    return {static_cast<std::uint8_t>(p.r / 4), static_cast<std::uint8_t>(p.g / 4), static_cast<std::uint8_t>(p.b / 4), 255};
}

}  // namespace

std::string Comparison::Describe() const {
    if (!sameSize) return "the frame and the reference differ in size";
    return std::to_string(differing) + " of " + std::to_string(total) + " pixels differ (" +
           std::to_string(Share() * 100).substr(0, 6) + " %), the largest channel step " + std::to_string(largestStep);
}

Comparison Compare(const engine::Picture& actual, const engine::Picture& reference, int channelThreshold) {
    Comparison c;
    c.sameSize = actual.Width() == reference.Width() && actual.Height() == reference.Height();
    // The counts stay zero here and Share() gives 0, so callers must look at sameSize before
    // trusting them.
    if (!c.sameSize) return c;
    // Widened before multiplying, so the product is not computed in int.
    c.total = static_cast<long long>(actual.Width()) * actual.Height();
    for (int y = 0; y < actual.Height(); ++y)
        for (int x = 0; x < actual.Width(); ++x) {
            const int step = LargestStep(actual.At(x, y), reference.At(x, y));
            c.largestStep = std::max(c.largestStep, step);
            // A step equal to the threshold passes: at 24, a step of 24 is not counted and 25 is.
            // largestStep records both.
            if (step > channelThreshold) ++c.differing;
        }
    return c;
}

engine::Picture DiffPicture(const engine::Picture& actual, const engine::Picture& reference, int channelThreshold) {
    const bool sameSize = actual.Width() == reference.Width() && actual.Height() == reference.Height();
    const engine::Picture& base = sameSize ? reference : actual;
    engine::Picture diff(base.Width(), base.Height());
    for (int y = 0; y < base.Height(); ++y)
        for (int x = 0; x < base.Width(); ++x) {
            // sameSize is tested first so that At is never asked for a pixel outside the smaller
            // picture.
            const bool differs = sameSize && LargestStep(actual.At(x, y), reference.At(x, y)) > channelThreshold;
            diff.Set(x, y, differs ? engine::Pixel{255, 0, 255, 255} : Dimmed(base.At(x, y)));
        }
    return diff;
}

std::optional<engine::Picture> ReadPng(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return engine::DecodePicture(bytes);
}

void WritePng(const engine::Picture& picture, const std::filesystem::path& file) {
    const std::vector<std::uint8_t> png = engine::EncodePng(picture);
    // The stream does not create missing folders, so they are made before it opens.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out) throw std::runtime_error("cannot write the picture " + file.string());
}

}  // namespace golden
