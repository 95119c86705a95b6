/*
 * Encodes a Picture as PNG or JPEG bytes with libpng and libjpeg directly, so that a caller can
 * choose the sample format, interlacing and scan structure, and decodes bytes through SDL_image as
 * a separate reader. Both encoders work alike: the public function prepares rows and owns the
 * memory, then an inner function holding the setjmp makes the library calls and returns false on
 * an error, which becomes an empty result. The last functions make a colour pattern and reduce
 * pictures to what formats without colour or alpha can hold.
 */
#include "tests/engine/media/media_fixtures.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace media_test {

using engine::Picture;
using engine::Pixel;

namespace {

// ---- PNG, libpng's low-level writer ----

[[noreturn]] void PngFail(png_structp png, png_const_charp) {
    // libpng forbids an error handler to return, so this jumps to the setjmp in PngWriteAll. The
    // message is dropped.
    png_longjmp(png, 1);
}
void PngQuiet(png_structp, png_const_charp) {}
void PngAppend(png_structp png, png_bytep data, std::size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Passed instead of null because libpng would then install its default flush, which treats the io
// pointer as a FILE*; here it is a vector.
void PngNoFlush(png_structp) {}

// Lives in WritePng's frame, so its vectors survive a longjmp and are destroyed normally. The rows
// are pointers into buffers that WritePng owns, and palette and paletteAlpha run in parallel, one
// alpha per colour.
struct PngSetup {
    const Picture* picture;
    PngLayout layout;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t>* out;
};

// Nothing with a destructor lives in this frame: libpng longjmps back here on errors.
bool PngWriteAll(png_structp png, png_infop info, PngSetup& s) {
    // Returns 0 when armed and non-zero when PngFail jumps back, so it has to precede the calls
    // below.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, s.out, &PngAppend, &PngNoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.picture->Width()),
                 static_cast<png_uint_32>(s.picture->Height()), s.layout.bitDepth, s.layout.colorType,
                 s.layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    // Both chunks must be set before png_write_info, which writes them ahead of the image data.
    if (s.layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
        png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    // Takes whole rows even for Adam7: libpng makes the interlace passes over them itself.
    png_write_image(png, s.rows.data());
    png_write_end(png, nullptr);
    return true;
}

// One stored row in the layout's sample format.
std::vector<std::uint8_t> PngRow(const Picture& picture, int y, const PngLayout& layout,
                                 std::vector<png_color>& palette, std::vector<png_byte>& paletteAlpha) {
    std::vector<std::uint8_t> row;
    // At depth 16 the byte is written twice: 200 becomes 200, 200, which reads as 200 * 256 + 200
    // = 51400 = 200 * 257.
    auto sample = [&](std::uint8_t v) {
        row.push_back(v);
        if (layout.bitDepth == 16) row.push_back(v);  // v * 257, big-endian
    };
    for (int x = 0; x < picture.Width(); ++x) {
        const Pixel p = picture.At(x, y);
        switch (layout.colorType) {
            // Grey layouts store red alone, and layouts without alpha drop it. Only a picture
            // already passed through Greyed or Opaque, as the layout needs, comes back unchanged.
            case PNG_COLOR_TYPE_GRAY:
                sample(p.r);
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                sample(p.r);
                sample(p.a);
                break;
            case PNG_COLOR_TYPE_RGB:
                sample(p.r);
                sample(p.g);
                sample(p.b);
                break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                sample(p.r);
                sample(p.g);
                sample(p.b);
                sample(p.a);
                break;
            case PNG_COLOR_TYPE_PALETTE: {
                // The palette is shared by all rows and grows in order of first use. Alpha is part
                // of the match, so one RGB value with two alphas takes two entries.
                std::size_t i = 0;
                while (i < palette.size() && !(palette[i].red == p.r && palette[i].green == p.g &&
                                               palette[i].blue == p.b && paletteAlpha[i] == p.a)) {
                    ++i;
                }
                if (i == palette.size()) {
                    // Indices are stored in one byte, so 0 to 255 fit and the 257th distinct
                    // colour throws. This happens before WritePng creates any libpng struct.
                    if (i == 256)
                        throw std::invalid_argument("WritePng: more than 256 colours for a palette");
                    palette.push_back(png_color{p.r, p.g, p.b});
                    paletteAlpha.push_back(p.a);
                }
                row.push_back(static_cast<std::uint8_t>(i));
                break;
            }
            default:
                throw std::invalid_argument("WritePng: unknown colour type");
        }
    }
    return row;
}

struct PngWriteDeleter {
    png_infop info = nullptr;
    // png_destroy_write_struct nulls the pointers it is given, so a const operator needs a local
    // copy of info. A null info is accepted.
    void operator()(png_struct* png) const {
        png_infop i = info;
        png_destroy_write_struct(&png, &i);
    }
};

// ---- JPEG, libjpeg's compressor ----

struct JpegErrors {
    // Must stay the first member: JpegFail casts the jpeg_error_mgr pointer back to the whole
    // struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Each AC coefficient of each component in its own first pass and its own refinement pass:
// a valid script of 3 + 3 * 63 * 2 = 381 scans for colour, 1 + 63 * 2 = 127 for grey.
std::vector<jpeg_scan_info> ExcessiveScript(int components) {
    std::vector<jpeg_scan_info> script;
    // Full-precision DC scans come first, since a component's AC scans may only follow its DC
    // scan.
    for (int c = 0; c < components; ++c) script.push_back(jpeg_scan_info{1, {c, 0, 0, 0}, 0, 0, 0, 0});
    for (int c = 0; c < components; ++c) {
        for (int k = 1; k < 64; ++k) {
            // The first pass sends coefficient k without its lowest bit (Al = 1); the second adds
            // that bit (Ah = 1, Al = 0).
            script.push_back(jpeg_scan_info{1, {c, 0, 0, 0}, k, k, 0, 1});
            script.push_back(jpeg_scan_info{1, {c, 0, 0, 0}, k, k, 1, 0});
        }
    }
    return script;
}

struct JpegJob {
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    const std::vector<std::vector<std::uint8_t>>* rows;
    int width, height, components, quality;
    JpegScans scans;
    const std::vector<jpeg_scan_info>* script;
    unsigned char* buffer;
    unsigned long size;
};

// Nothing with a destructor lives in this frame: libjpeg longjmps back here on errors.
bool JpegWriteAll(JpegJob& job) {
    if (setjmp(job.errors.jump)) return false;
    jpeg_create_compress(&job.cinfo);
    // The buffer starts null and the size zero, which makes libjpeg allocate and grow its own
    // memory.
    jpeg_mem_dest(&job.cinfo, &job.buffer, &job.size);
    job.cinfo.image_width = static_cast<JDIMENSION>(job.width);
    job.cinfo.image_height = static_cast<JDIMENSION>(job.height);
    job.cinfo.input_components = job.components;
    // The colour space must be set before jpeg_set_defaults, which derives the component setup
    // from it. The fourth byte of JCS_EXT_RGBA is ignored, so alpha is lost.
    job.cinfo.in_color_space = job.components == 1 ? JCS_GRAYSCALE : JCS_EXT_RGBA;
    jpeg_set_defaults(&job.cinfo);
    jpeg_set_quality(&job.cinfo, job.quality, TRUE);
    if (job.scans == JpegScans::Progressive) jpeg_simple_progression(&job.cinfo);
    // Set after jpeg_set_defaults, which clears the scan script. libjpeg keeps only the pointer,
    // so the script must live until compression finishes.
    if (job.scans == JpegScans::Excessive) {
        job.cinfo.scan_info = job.script->data();
        job.cinfo.num_scans = static_cast<int>(job.script->size());
    }
    jpeg_start_compress(&job.cinfo, TRUE);
    while (job.cinfo.next_scanline < job.cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>((*job.rows)[job.cinfo.next_scanline].data());
        jpeg_write_scanlines(&job.cinfo, &row, 1);
    }
    jpeg_finish_compress(&job.cinfo);
    return true;
}

}  // namespace

std::vector<std::uint8_t> WritePng(const Picture& picture, PngLayout layout) {
    PngSetup setup{&picture, layout, {}, {}, {}, nullptr};
    std::vector<std::vector<std::uint8_t>> rows;
    // All rows are converted before writing starts, because the palette must be complete when the
    // header goes out.
    for (int y = 0; y < picture.Height(); ++y) {
        rows.push_back(PngRow(picture, y, layout, setup.palette, setup.paletteAlpha));
    }
    for (auto& row : rows) setup.rows.push_back(row.data());
    std::vector<std::uint8_t> out;
    setup.out = &out;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngFail, &PngQuiet);
    if (png == nullptr) return {};
    png_infop info = png_create_info_struct(png);
    std::unique_ptr<png_struct, PngWriteDeleter> owner(png, PngWriteDeleter{info});
    // On failure any partial output is discarded. A zero width or height ends here too, as libpng
    // rejects it in png_set_IHDR.
    if (info == nullptr || !PngWriteAll(png, info, setup)) return {};
    return out;
}

std::vector<std::uint8_t> WriteJpeg(const Picture& picture, int quality, JpegScans scans, bool grey) {
    const int components = grey ? 1 : 4;
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < picture.Height(); ++y) {
        const auto row = picture.Row(y);
        if (grey) {
            std::vector<std::uint8_t> g;
            // Rows hold four bytes per pixel, so indices 0, 4, 8 and so on are the red samples.
            for (std::size_t i = 0; i < row.size(); i += 4) g.push_back(row[i]);
            rows.push_back(std::move(g));
        } else {
            rows.emplace_back(row.begin(), row.end());
        }
    }
    // libjpeg stores colour as three YCbCr components whatever the input has.
    const std::vector<jpeg_scan_info> script = ExcessiveScript(grey ? 1 : 3);

    auto job = std::make_unique<JpegJob>();  // value-initialised: every libjpeg field starts zeroed
    // The error manager must be in place before jpeg_create_compress, which keeps this pointer and
    // reports through it.
    job->cinfo.err = jpeg_std_error(&job->errors.base);
    job->errors.base.error_exit = &JpegFail;
    job->rows = &rows;
    job->width = picture.Width();
    job->height = picture.Height();
    job->components = components;
    job->quality = quality;
    job->scans = scans;
    job->script = &script;

    const bool ok = JpegWriteAll(*job);
    std::vector<std::uint8_t> out;
    if (ok) out.assign(job->buffer, job->buffer + job->size);
    // Runs after success and failure alike; the bytes have been copied out by now, so the buffer
    // can go too.
    jpeg_destroy_compress(&job->cinfo);
    std::free(job->buffer);  // allocated by jpeg_mem_dest with malloc
    return out;
}

std::optional<Picture> ReadWithSdlImage(std::span<const std::uint8_t> bytes) {
    // Reads the caller's bytes in place and gives null for an empty span, which ends as nullopt.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) return std::nullopt;
    // The 1 makes SDL_image close rw, even when loading fails.
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> loaded(IMG_Load_RW(rw, 1), &SDL_FreeSurface);
    if (!loaded) return std::nullopt;
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> rgba(
        SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0), &SDL_FreeSurface);
    if (!rgba) return std::nullopt;
    Picture picture(rgba->w, rgba->h);
    for (int y = 0; y < rgba->h; ++y) {
        // Copied row by row because a surface's pitch may exceed its width times four.
        std::memcpy(picture.Row(y).data(), static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    picture.Stride());
    }
    return picture;
}

Picture MakeSwatches(int width, int height) {
    static constexpr Pixel kColours[] = {{255, 0, 0, 255},  {0, 255, 0, 255},     {0, 0, 255, 255},
                                         {0, 0, 0, 0},      {255, 255, 255, 255}, {12, 34, 56, 128},
                                         {200, 100, 50, 1}, {1, 2, 3, 254},       {128, 128, 128, 255},
                                         {77, 200, 12, 64}, {250, 250, 5, 200},   {9, 180, 220, 255}};
    Picture picture(width, height);
    for (int y = 0; y < height; ++y) {
        // Along row 0 the index steps by 5, which shares no factor with 12, so twelve pixels show
        // all twelve colours: 0, 5, 10, 3, 8 and so on. The x * y term changes the step per row;
        // at (2, 3) the index is (10 + 21 + 6) % 12 = 1.
        for (int x = 0; x < width; ++x) picture.Set(x, y, kColours[(x * 5 + y * 7 + x * y) % 12]);
    }
    return picture;
}

Picture Greyed(Picture picture) {
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            Pixel p = picture.At(x, y);
            // Copies red, the channel the grey encoders store, and keeps alpha.
            p.g = p.b = p.r;
            picture.Set(x, y, p);
        }
    }
    return picture;
}

Picture Opaque(Picture picture) {
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            Pixel p = picture.At(x, y);
            // Colour is left as it is, not blended: {0, 0, 0, 0} becomes solid black.
            p.a = 255;
            picture.Set(x, y, p);
        }
    }
    return picture;
}

}  // namespace media_test
