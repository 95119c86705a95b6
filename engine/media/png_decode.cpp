// PNG decoding with libpng's low-level reader.
//
// Not libpng's simplified reader: the one in this libpng (1.6.39 with Debian's fixes) returns
// scrambled pixels for interlaced 16-bit files when asked for 8-bit output, and it accepts files
// cut off before their end chunk. The low-level reader with explicit transforms has neither
// problem and also lets the file's ancillary chunks be skipped unread.
//
// libpng reports errors by calling a handler that must not return; the way out is longjmp. So
// each step that may fail is a small function whose frame holds nothing with a destructor, with
// its own setjmp, and everything with a destructor lives in the caller.

#include <png.h>

#include <cstring>
#include <new>
#include <vector>

#include <optional>

#include "engine/media/area_downscaler.h"
#include "engine/media/picture_decoders.h"

namespace engine::detail {

namespace {

struct MemoryInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

[[noreturn]] void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
// Warnings are about ancillary data (a bad CRC in a text chunk and the like): not worth a log line.
void OnWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, std::size_t length) {
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (length > input->size - input->position) png_error(png, "file is truncated");
    std::memcpy(out, input->data + input->position, length);
    input->position += length;
}

// Chunks that cannot change the RGBA pixels we produce (colour management and metadata).
// Skipping them means none of their contents is ever inflated or stored.
constexpr png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
    "sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int kIgnoredChunkCount = 17;
static_assert(sizeof kIgnoredChunks == 5 * kIgnoredChunkCount, "each name is 4 letters and a NUL");

class PngReader {
  public:
    explicit PngReader(std::span<const std::uint8_t> bytes) : input_{bytes.data(), bytes.size(), 0} {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnError, &OnWarning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    bool Ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }
    MemoryInput* Input() { return &input_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    MemoryInput input_;
};

// Reads up to the first IDAT chunk and sets up the transforms to 8-bit RGBA. With
// `combinePasses` an interlaced picture's rows come out whole; without, each pass's rows come
// out on their own, pass after pass.
bool ReadHeader(PngReader& reader, png_uint_32* width, png_uint_32* height, bool* interlaced, bool combinePasses) {
    png_structp png = reader.Png();
    png_infop info = reader.Info();
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader.Input(), &ReadFromMemory);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
    png_read_info(png, info);

    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    *interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;

    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTransparency) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);  // rounds, so v * 257 comes back as v
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (combinePasses) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == static_cast<std::size_t>(*width) * Picture::kBytesPerPixel;
}

// Reads every row, then the rest of the file up to its end chunk, so a cut-off file fails.
bool ReadRows(PngReader& reader, png_bytep* rows) {
    png_structp png = reader.Png();
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// Reads `count` rows one at a time into `row`, handing the first `keep` of them to `shrink`
// (the rest are read only to check them), then the rest of the file up to its end chunk.
bool ReadRowsThrough(PngReader& reader, png_bytep row, std::size_t count, std::size_t keep, AreaDownscaler& shrink,
                     const DecodeRequest& request) {
    png_structp png = reader.Png();
    if (setjmp(png_jmpbuf(png))) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (request.Stopped()) return false;
        png_read_row(png, row, nullptr);
        if (i < keep) shrink.AddRow(row);
    }
    png_read_end(png, nullptr);
    return true;
}

// The rows libpng hands out for an interlaced picture read pass by pass (a pass with no
// columns or no rows is skipped).
std::size_t InterlacedRows(png_uint_32 width, png_uint_32 height) {
    std::size_t rows = 0;
    for (int pass = 0; pass < 7; ++pass)
        if (PNG_PASS_COLS(width, pass) != 0 && PNG_PASS_ROWS(height, pass) != 0) rows += PNG_PASS_ROWS(height, pass);
    return rows;
}

std::optional<Picture> DecodeWhole(PngReader& reader, png_uint_32 width, png_uint_32 height) {
    std::optional<Picture> picture;
    std::vector<png_bytep> rows;
    try {
        picture.emplace(static_cast<int>(width), static_cast<int>(height));
        rows.resize(height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture->Row(static_cast<int>(y)).data();
    if (!ReadRows(reader, rows.data())) return std::nullopt;
    return picture;
}

// Shrinks to `size` as the rows are read: a plain picture's rows, or with `firstPass` the first
// pass of an interlaced one (read without combining the passes).
std::optional<Picture> ShrinkRowByRow(PngReader& reader, png_uint_32 width, png_uint_32 height, bool firstPass,
                                      PictureSize size, const DecodeRequest& request) {
    const auto sourceWidth = static_cast<int>(firstPass ? PNG_PASS_COLS(width, 0) : width);
    const auto sourceHeight = static_cast<int>(firstPass ? PNG_PASS_ROWS(height, 0) : height);
    std::optional<AreaDownscaler> shrink;
    std::vector<png_byte> row;
    try {
        shrink.emplace(sourceWidth, sourceHeight, size.width, size.height);
        row.resize(static_cast<std::size_t>(width) * Picture::kBytesPerPixel);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const std::size_t count = firstPass ? InterlacedRows(width, height) : height;
    if (!ReadRowsThrough(reader, row.data(), count, static_cast<std::size_t>(sourceHeight), *shrink, request))
        return std::nullopt;
    return std::move(*shrink).Finish();
}

Picture Shrunk(const Picture& picture, PictureSize size) {
    AreaDownscaler shrink(picture.Width(), picture.Height(), size.width, size.height);
    for (int y = 0; y < picture.Height(); ++y) shrink.AddRow(picture.Row(y).data());
    return std::move(shrink).Finish();
}

}  // namespace

// libpng caps each chunk's memory (8 MB) and stops inflating image data once the picture is
// full; the picture itself is allocated only after its size has passed the limits. A picture
// decoded to fit a box is shrunk as its rows arrive: only a row and the output are held, except
// for an interlaced picture whose first pass (every 8th pixel of every 8th row) is smaller than
// the box, which is decoded whole first.
std::optional<Picture> DecodePng(std::span<const std::uint8_t> bytes, const DecodeRequest& request) {
    // Whether the picture is interlaced is known once its header is read, and reading pass by
    // pass must be chosen before: an interlaced picture read by its first pass is opened twice.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    PngReader probe(bytes);
    if (!probe.Ok() || !ReadHeader(probe, &width, &height, &interlaced, true)) return std::nullopt;
    if (!FitsLimits(width, height, request.limits)) return std::nullopt;
    const PictureSize size = FitInside(static_cast<int>(width), static_cast<int>(height), request.box);
    const bool whole = size.width == static_cast<int>(width) && size.height == static_cast<int>(height);
    const bool firstPassCovers = PNG_PASS_COLS(width, 0) >= static_cast<png_uint_32>(size.width) &&
                                 PNG_PASS_ROWS(height, 0) >= static_cast<png_uint_32>(size.height);
    if (whole || (interlaced && !firstPassCovers)) {
        std::optional<Picture> picture = DecodeWhole(probe, width, height);
        if (!picture || whole) return picture;
        try {
            return Shrunk(*picture, size);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }

    if (!interlaced) return ShrinkRowByRow(probe, width, height, false, size, request);
    // An interlaced picture's first pass, read on its own: its pixels sit on a grid of every
    // 8th column and row, a smaller picture of the same view.
    PngReader reader(bytes);
    if (!reader.Ok() || !ReadHeader(reader, &width, &height, &interlaced, false)) return std::nullopt;
    return ShrinkRowByRow(reader, width, height, interlaced, size, request);
}

}  // namespace engine::detail
