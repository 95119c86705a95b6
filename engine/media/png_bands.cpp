/*
 * Compresses a picture's rows in separate bands, run as parallel jobs, and joins the results in
 * row order into one zlib stream for WrapInPng. Each job writes only to its own PngBand, so the
 * bands need no lock. The joining reads them after RunJobs, and a single failed band empties the
 * whole result.
 */
#include "engine/media/png_bands.h"

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <new>

#include "engine/media/png_chunks.h"
#include "engine/media/worker_threads.h"

namespace engine::detail {

namespace {

void RunBand(PngBandCompressor compress, const Picture& picture, PngBand& band, bool last) {
    try {
        band.ok = compress(picture, band, last);
    } catch (const std::exception&) {
        band.ok = false;  // out of memory: the whole encode fails below
    }
}

// Below this much input per band, starting a thread costs more than it saves.
constexpr std::size_t kMinBandBytes = 256 * 1024;
constexpr unsigned kMaxBands = 8;

}  // namespace

unsigned ParallelBandCount(const Picture& picture) {
    const std::size_t rawBytes = (picture.Stride() + 1) * static_cast<std::size_t>(picture.Height());
    const unsigned cores = WorkerCount();
    // Rounding down keeps bands from falling under the minimum: 1,000,000 bytes give 3 bands, and
    // less than one minimum still gives 1.
    const auto bySize = static_cast<unsigned>(std::max<std::size_t>(1, rawBytes / kMinBandBytes));
    return std::min({cores, kMaxBands, bySize});
}

std::vector<std::uint8_t> EncodePngInBands(const Picture& picture, unsigned bandCount, PngBandCompressor compress) {
    if (picture.Empty()) return {};
    try {
        const unsigned count = std::clamp(bandCount, 1u, static_cast<unsigned>(picture.Height()));
        std::vector<PngBand> bands(count);
        for (unsigned i = 0; i < count; ++i) {
            // Multiplying before dividing makes each band end where the next starts: 10 rows in 3
            // bands split as 0-3, 3-6 and 6-10. The wider type keeps the product from overflowing
            // int.
            bands[i].firstRow = static_cast<int>(static_cast<long long>(picture.Height()) * i / count);
            bands[i].endRow = static_cast<int>(static_cast<long long>(picture.Height()) * (i + 1) / count);
        }
        RunJobs(count, [compress, &picture, &bands, count](unsigned i) {
            RunBand(compress, picture, bands[i], i + 1 == count);
        });

        // Two header bytes plus the four of the closing Adler-32.
        std::size_t total = 6;
        for (const PngBand& band : bands) total += band.deflated.size();
        std::vector<std::uint8_t> stream;
        stream.reserve(total);
        stream.push_back(0x78);  // deflate, 32 KB window,
        stream.push_back(0x01);  // no dictionary
        uLong adler = 1;
        for (unsigned i = 0; i < count; ++i) {
            if (!bands[i].ok) return {};
            stream.insert(stream.end(), bands[i].deflated.begin(), bands[i].deflated.end());
            // Combining needs the byte count of the piece being appended, so rawBytes must match
            // what the band's checksum covered.
            adler = i == 0 ? bands[i].adler
                           : adler32_combine(adler, bands[i].adler, static_cast<z_off_t>(bands[i].rawBytes));
        }
        // zlib stores its checksum most significant byte first.
        for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<std::uint8_t>(adler >> shift));
        return WrapInPng(picture, stream);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace engine::detail
