#pragma once
// What the parallel PNG encoders share (the game's, and bench/media's zlib one): cutting a picture into bands of whole rows,
// compressing each band on its own thread, and joining the pieces into the one zlib stream a
// PNG holds. Internal to tullo_media.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/media/picture.h"

namespace engine::detail {

// One band's piece of the stream. Every band but the last must end byte-aligned with no
// final-block bit set, so the next band's blocks can follow directly.
struct PngBand {
    int firstRow = 0;
    int endRow = 0;
    std::vector<std::uint8_t> deflated;  // raw deflate data, no zlib header or trailer
    std::uint32_t adler = 1;             // Adler-32 of the band's scanlines, filter bytes included
    std::size_t rawBytes = 0;            // how many bytes those scanlines are
    bool ok = false;
};

// Compresses `band` (its rows are set); `last` is whether it ends the stream. False on failure.
using PngBandCompressor = bool (*)(const Picture& picture, PngBand& band, bool last);

// Cuts the rows into `bandCount` bands (at most one per row), compresses the first on the
// calling thread and the others on the platform's workers (worker_threads.h),
// and wraps the joined stream, its Adler-32 combined from the bands', in PNG chunks. Empty
// when the picture is empty, any band fails, or memory runs out.
std::vector<std::uint8_t> EncodePngInBands(const Picture& picture, unsigned bandCount, PngBandCompressor compress);

// The bands worth using for this picture on this machine: one per worker, at most eight, and none
// smaller than 256 KB of scanlines.
unsigned ParallelBandCount(const Picture& picture);

}  // namespace engine::detail
