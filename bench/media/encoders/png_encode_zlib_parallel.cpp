// PNG encoding on several cores: the picture is cut into bands of whole rows, each band is
// deflated by its own zlib stream on its own thread, and the pieces are joined into the one
// zlib stream a PNG must hold (the technique pigz uses):
//
// - every band but the last ends with a sync flush: an empty stored block that leaves the
//   stream byte-aligned with no final-block bit set, so the next band's blocks can follow
//   directly;
// - every band but the first starts with the 32 KB of scanlines before it as its preset
//   dictionary, so it may refer back across the cut exactly as a single stream could (a
//   decoder has those bytes in its window), and the cut costs almost nothing in size;
// - the Adler-32 of the whole is combined from the bands' own.
//
// Rows are fed to zlib straight from the picture, so unlike a whole-buffer compressor no
// frame-sized copy is made.

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

#include "bench/media/encoders/png_alternatives.h"
#include "engine/media/png_bands.h"

namespace engine::detail {

namespace {

// zlib's levels 1 to 3 share its fastest matcher and run at about the same speed; 3 gives the
// smallest files of the three on cartoon frames (bench/media).
constexpr int kCompressionLevel = 3;
constexpr std::size_t kWindowBytes = 32 * 1024;

class Deflater {
  public:
    Deflater() {
        ready_ = deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool Ready() const { return ready_; }
    z_stream& Stream() { return stream_; }

  private:
    z_stream stream_{};
    bool ready_ = false;
};

// Runs deflate on the pending input with the given flush mode until zlib has nothing more to
// write, growing `out` (of which `used` bytes are filled) as needed.
bool Pump(z_stream& stream, std::vector<std::uint8_t>& out, std::size_t& used, int flush) {
    do {
        if (out.size() - used < 16 * 1024)
            out.resize(std::max<std::size_t>(out.size() * 2, used + 64 * 1024));
        stream.next_out = out.data() + used;
        stream.avail_out = static_cast<uInt>(out.size() - used);
        if (deflate(&stream, flush) == Z_STREAM_ERROR) return false;
        used = out.size() - stream.avail_out;
    } while (stream.avail_out == 0);
    return true;
}

// The last (up to) 32 KB of scanline bytes before `row`, as the decoder's window holds them.
std::vector<std::uint8_t> WindowBefore(const Picture& picture, int row) {
    const std::size_t lineBytes = picture.Stride() + 1;
    const int rowsNeeded = static_cast<int>((kWindowBytes + lineBytes - 1) / lineBytes);
    std::vector<std::uint8_t> bytes;
    for (int y = std::max(0, row - rowsNeeded); y < row; ++y) {
        bytes.push_back(0);
        const auto pixels = picture.Row(y);
        bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    }
    if (bytes.size() > kWindowBytes) bytes.erase(bytes.begin(), bytes.end() - kWindowBytes);
    return bytes;
}

bool CompressBand(const Picture& picture, PngBand& band, bool last) {
    Deflater deflater;
    if (!deflater.Ready()) return false;
    z_stream& stream = deflater.Stream();
    if (band.firstRow > 0) {
        const std::vector<std::uint8_t> window = WindowBefore(picture, band.firstRow);
        if (deflateSetDictionary(&stream, window.data(), static_cast<uInt>(window.size())) != Z_OK)
            return false;
    }
    const std::size_t stride = picture.Stride();
    band.deflated.resize(std::max<std::size_t>(
        64 * 1024, (stride + 1) * static_cast<std::size_t>(band.endRow - band.firstRow) / 16));
    std::size_t used = 0;
    uLong adler = adler32(0, nullptr, 0);
    static constexpr std::uint8_t kFilterNone = 0;
    for (int y = band.firstRow; y < band.endRow; ++y) {
        const std::uint8_t* row = picture.Row(y).data();
        stream.next_in = &kFilterNone;
        stream.avail_in = 1;
        if (!Pump(stream, band.deflated, used, Z_NO_FLUSH)) return false;
        stream.next_in = row;
        stream.avail_in = static_cast<uInt>(stride);
        if (!Pump(stream, band.deflated, used, Z_NO_FLUSH)) return false;
        adler = adler32(adler, &kFilterNone, 1);
        adler = adler32(adler, row, static_cast<uInt>(stride));
    }
    if (!Pump(stream, band.deflated, used, last ? Z_FINISH : Z_SYNC_FLUSH)) return false;
    band.deflated.resize(used);
    band.adler = static_cast<std::uint32_t>(adler);
    band.rawBytes = (stride + 1) * static_cast<std::size_t>(band.endRow - band.firstRow);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePngWithZlibParallel(const Picture& picture, unsigned bandCount) {
    // zlib counts input in 32-bit units; a row wider than that (a billion pixels) is refused.
    if (picture.Stride() > std::numeric_limits<uInt>::max()) return {};
    return EncodePngInBands(picture, bandCount, CompressBand);
}

}  // namespace engine::detail
