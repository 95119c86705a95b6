#include <png.h>

#include <csetjmp>
#include <new>
#include <vector>

#include "bench/media/encoders/png_alternatives.h"

namespace engine::detail {

namespace {

// Owns libpng's write structures.
class PngWriter {
  public:
    PngWriter() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnError, &OnWarning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    bool Ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }

  private:
    // libpng must not return from an error handler: jump back to WriteAll's setjmp.
    [[noreturn]] static void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    // Warnings while writing our own well-formed data carry nothing worth logging.
    static void OnWarning(png_structp, png_const_charp) {}

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

void AppendToVector(png_structp png, png_bytep data, std::size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // Outside the try block, so libpng's longjmp skips no destructor.
    if (!grown) png_error(png, "out of memory while encoding");
}

void NoFlush(png_structp) {}

// Every libpng call that may fail happens here. Nothing in this frame has a destructor, so a
// longjmp back to the setjmp below leaves nothing half-destroyed.
bool WriteAll(const PngWriter& writer, std::vector<std::uint8_t>* out, png_bytep* rows, int width, int height,
              bool fast) {
    png_structp png = writer.Png();
    png_infop info = writer.Info();
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, &AppendToVector, &NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (fast) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePngWithLibpng(const Picture& picture, bool fast) {
    PngWriter writer;
    if (!writer.Ok()) return {};
    std::vector<std::uint8_t> out;
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.Height()));
    for (int y = 0; y < picture.Height(); ++y) {
        // libpng's row type is non-const, but with no transforms set it only reads the rows.
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(picture.Row(y).data());
    }
    if (!WriteAll(writer, &out, rows.data(), picture.Width(), picture.Height(), fast)) return {};
    return out;
}

}  // namespace engine::detail
