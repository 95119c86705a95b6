#include "server/png_check.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace server {

namespace {

// libpng reports errors by longjmp. Everything libpng touches between setjmp and a
// possible longjmp lives in this plain struct or in the caller's frame, so no C++
// destructor is ever skipped: the two functions that call setjmp hold only trivial locals.
struct ReadState {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    char error[200] = {};
    char warning[200] = {};  // libpng gives the detail of some errors (a user limit) as a warning
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (length > state->size - state->position) png_error(png, "the file ends early (truncated upload?)");
    std::memcpy(out, state->data + state->position, length);
    state->position += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::strncpy(state->error, message, sizeof state->error - 1);
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::strncpy(state->warning, message, sizeof state->warning - 1);
}

std::string Reason(const ReadState& state) {
    std::string reason = state.error;
    if (state.warning[0] != '\0') reason += std::string(" (") + state.warning + ")";
    return reason;
}

// Reads the header; fills width, height, row bytes and pass count. False on error.
bool ReadHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height,
                png_size_t* rowBytes, int* passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Decodes every row into one reusable row buffer, then the chunks after the pixels.
bool ReadRows(png_structp png, png_bytep row, png_uint_32 height, int passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row, nullptr);
    }
    png_read_end(png, nullptr);
    return true;
}

class PngReader {
  public:
    explicit PngReader(ReadState& state)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning)) {
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }

    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

PngCheck Refuse(std::string problem) {
    return PngCheck{false, 0, 0, std::move(problem)};
}

}  // namespace

PngCheck CheckPng(std::string_view bytes, const PngLimits& limits) {
    constexpr std::size_t kSignatureSize = 8;
    if (bytes.size() < kSignatureSize ||
        png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, kSignatureSize) != 0) {
        return Refuse("the picture is not a PNG file (the PNG signature is missing)");
    }
    ReadState state;
    state.data = reinterpret_cast<const unsigned char*>(bytes.data());
    state.size = bytes.size();
    PngReader reader(state);
    if (reader.Png() == nullptr || reader.Info() == nullptr)
        return Refuse("out of memory while reading the picture");
    png_set_read_fn(reader.Png(), &state, ReadFromMemory);
    // libpng refuses larger headers itself, and bounds what ancillary chunks may allocate
    // (compressed text and colour profiles could otherwise inflate to any size).
    png_set_user_limits(reader.Png(), limits.maxWidth, limits.maxHeight);
    // Every ancillary chunk but tRNS (which changes the pixels) is skipped unread: its CRC
    // is checked, nothing of it is inflated or kept. Compressed text and colour profiles
    // otherwise cost up to the chunk limit each to inflate, hundreds of times per picture.
    png_set_keep_unknown_chunks(reader.Png(), PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(reader.Png(), 8u << 20);
    png_set_chunk_cache_max(reader.Png(), 1000);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    png_size_t rowBytes = 0;
    int passes = 1;
    if (!ReadHeader(reader.Png(), reader.Info(), &width, &height, &rowBytes, &passes)) {
        return Refuse("the PNG header does not decode: " + Reason(state));
    }
    std::vector<png_byte> row(rowBytes);
    if (!ReadRows(reader.Png(), row.data(), height, passes)) {
        return Refuse("the PNG picture data does not decode: " + Reason(state));
    }
    // Bytes after the end chunk would be stored and served as part of the picture.
    if (state.position != state.size) {
        return Refuse("the PNG file goes on for " + std::to_string(state.size - state.position) +
                      " bytes after its end chunk (IEND)");
    }
    return PngCheck{true, width, height, {}};
}

}  // namespace server
