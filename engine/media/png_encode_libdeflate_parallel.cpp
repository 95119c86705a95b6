// PNG encoding on several cores with libdeflate: the picture is cut into bands of whole rows,
// each band is compressed by libdeflate (level 1) on its own thread as a deflate stream of its
// own, and the pieces are joined into the one zlib stream a PNG must hold.
//
// libdeflate compresses whole buffers only: it has no preset dictionary and always marks its
// last block final. So, for every band but the last:
//
// - the band is inflated once with zlib, stopping at each block boundary (Z_BLOCK), which
//   gives the exact bit where its last block's header starts and the bit where that block
//   ends; the header's "final" bit is cleared;
// - after the block's end an empty stored block (3 header bits, padding to the byte, then
//   LEN 0 / NLEN 0xFFFF) brings the stream to a byte boundary without ending it, so the next
//   band's bytes can follow directly, exactly as a sync flush would leave it.
//
// Bands start with an empty window (no match reaches back across a cut); on cartoon frames
// that costs well under 1 % in size at eight bands. The check inflate also proves each piece
// decodes. The Adler-32 of the whole is combined from the bands' own.

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/media/png_bands.h"
#include "engine/media/png_encoders.h"

namespace engine::detail {

namespace {

// libdeflate level 1: its fastest real compression, and smaller than zlib's level 3.
constexpr int kCompressionLevel = 1;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

class RawInflater {
  public:
    RawInflater() { ready_ = inflateInit2(&stream_, -15) == Z_OK; }
    ~RawInflater() {
        if (ready_) inflateEnd(&stream_);
    }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    bool Ready() const { return ready_; }
    z_stream& Stream() { return stream_; }

  private:
    z_stream stream_{};
    bool ready_ = false;
};

struct BlockBits {
    std::size_t lastHeader = 0;  // bit where the final block's header starts
    std::size_t end = 0;         // bit just past the final block's end-of-block code
};

// Walks the deflate stream block by block (inflating it into `scratch`, which must hold all of
// it: with room for the whole output, zlib never copies its window between calls) and finds
// where its final block starts and ends. Fails when the stream does not decode to exactly
// scratch's size.
bool FindFinalBlock(std::span<const std::uint8_t> deflated, std::span<std::uint8_t> scratch, BlockBits& bits) {
    if (deflated.size() > std::numeric_limits<uInt>::max()) return false;
    RawInflater inflater;
    if (!inflater.Ready()) return false;
    z_stream& s = inflater.Stream();
    s.next_in = const_cast<Bytef*>(deflated.data());  // zlib does not write through next_in
    s.avail_in = static_cast<uInt>(deflated.size());
    if (scratch.size() >= std::numeric_limits<uInt>::max()) return false;
    s.next_out = scratch.data();
    s.avail_out = static_cast<uInt>(scratch.size());
    bits.lastHeader = 0;  // a raw stream starts with a block header
    bool endSeen = false;
    for (;;) {
        // Z_OK means progress; a stream decoding to more than scratch's size ends in
        // Z_BUF_ERROR (no room, no progress) below.
        const int result = inflate(&s, Z_BLOCK);
        if (result == Z_STREAM_END) return endSeen && s.total_out == scratch.size() && s.avail_in == 0;
        if (result != Z_OK) return false;  // corrupt, or the input ran out before the end
        // Z_BLOCK stops just after each block's end-of-block code (flag 128), before the
        // padding after the final block is skipped; the low bits count the bits zlib has read
        // but not used.
        if ((s.data_type & 128) == 0) continue;
        const std::size_t bitAt = (deflated.size() - s.avail_in) * 8 - static_cast<std::size_t>(s.data_type & 63);
        if ((s.data_type & 64) != 0) {  // the block that just ended is the final one
            bits.end = bitAt;
            endSeen = true;
        } else {
            bits.lastHeader = bitAt;  // the next block's header starts here
        }
    }
}

// Turns the band's final block into a non-final one and appends an empty stored block, so the
// band ends on a byte boundary with the stream still open.
void OpenEnd(std::vector<std::uint8_t>& deflated, const BlockBits& bits) {
    deflated[bits.lastHeader / 8] &= static_cast<std::uint8_t>(~(1u << (bits.lastHeader % 8)));
    std::size_t bytes = (bits.end + 7) / 8;
    deflated.resize(bytes);
    const unsigned used = static_cast<unsigned>(bits.end % 8);
    if (used != 0) deflated[bytes - 1] &= static_cast<std::uint8_t>((1u << used) - 1);  // padding bits zero
    // The stored block's header is three zero bits (not final, type 0): in this last byte's
    // spare bits when there are three, else spilling into one more zero byte.
    const unsigned spare = used == 0 ? 0 : 8 - used;
    if (spare < 3) deflated.push_back(0);
    const std::uint8_t emptyStored[] = {0x00, 0x00, 0xFF, 0xFF};
    deflated.insert(deflated.end(), std::begin(emptyStored), std::end(emptyStored));
}

bool CompressBand(const Picture& picture, PngBand& band, bool last) {
    const std::size_t stride = picture.Stride();
    const auto rows = static_cast<std::size_t>(band.endRow - band.firstRow);
    band.rawBytes = (stride + 1) * rows;
    // libdeflate compresses one whole buffer, so the band's scanlines are laid out as the format
    // stores them: each row led by its filter type, 0 (none). Written before read: no zero fill
    // (a plain new[], which every standard library has; make_unique_for_overwrite is newer).
    const std::unique_ptr<std::uint8_t[]> raw(new std::uint8_t[band.rawBytes]);
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint8_t* line = raw.get() + r * (stride + 1);
        line[0] = 0;
        std::memcpy(line + 1, picture.Row(band.firstRow + static_cast<int>(r)).data(), stride);
    }
    band.adler = static_cast<std::uint32_t>(libdeflate_adler32(1, raw.get(), band.rawBytes));

    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(kCompressionLevel));
    if (!compressor) return false;
    // Room for the bound plus the few bytes OpenEnd may add. Pages beyond what the compressor
    // writes are never touched, so the generous bound costs address space only.
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), band.rawBytes) + 8;
    const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[bound]);
    const std::size_t size = libdeflate_deflate_compress(compressor.get(), raw.get(), band.rawBytes, out.get(), bound);
    if (size == 0) return false;
    band.deflated.assign(out.get(), out.get() + size);
    if (last) return true;
    BlockBits bits;
    // The scanlines are compressed: their buffer takes the check inflate's output.
    if (!FindFinalBlock(band.deflated, {raw.get(), band.rawBytes}, bits)) return false;
    OpenEnd(band.deflated, bits);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePngWithLibdeflateParallel(const Picture& picture, unsigned bandCount) {
    return EncodePngInBands(picture, bandCount, CompressBand);
}

}  // namespace engine::detail
