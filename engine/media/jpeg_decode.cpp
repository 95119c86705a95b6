// JPEG decoding with libjpeg(-turbo).
//
// libjpeg reports errors by calling a handler that must not return; the only way out is longjmp.
// So each step that may fail is a small function whose frame holds nothing with a destructor,
// with its own setjmp, and everything with a destructor lives in the caller.

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <new>

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/media/area_downscaler.h"
#include "engine/media/picture_decoders.h"

namespace engine::detail {

namespace {

// A progressive JPEG can hold thousands of tiny scans, each costing a pass over the whole
// picture; real files have about ten. Past this many the file is refused.
constexpr int kMaxScans = 256;

struct JpegErrorManager {
    jpeg_error_mgr base;  // first, so libjpeg's pointer to it is a pointer to this
    std::jmp_buf jump;
};

[[noreturn]] void Abort(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

[[noreturn]] void OnError(j_common_ptr cinfo) {
    Abort(cinfo);
}

// libjpeg carries on past a truncated file, filling the rest with grey; such a picture is not
// the one that was sent, so running out of data is treated as an error. Other warnings (stray
// bytes between markers and the like) are common in real files and harmless.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) Abort(cinfo);
}

void OnProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        Abort(cinfo);
    }
}

// Owns libjpeg's decompressor. The struct starts zeroed, so destroying it is safe even when
// jpeg_create_decompress never ran or failed.
class JpegDecoder {
  public:
    JpegDecoder() {
        cinfo.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = &OnError;
        errors.base.emit_message = &OnMessage;
        progress.progress_monitor = &OnProgress;
    }
    ~JpegDecoder() { jpeg_destroy_decompress(&cinfo); }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors{};
    jpeg_progress_mgr progress{};
};

bool ReadHeader(JpegDecoder& decoder, std::span<const std::uint8_t> bytes) {
    if (setjmp(decoder.errors.jump)) return false;
    jpeg_create_decompress(&decoder.cinfo);
    decoder.cinfo.progress = &decoder.progress;
    jpeg_mem_src(&decoder.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    return jpeg_read_header(&decoder.cinfo, TRUE) == JPEG_HEADER_OK;
}

// Asks for RGBA at 1/denominator of the picture's size and works out the output's size.
bool ScaleOutput(JpegDecoder& decoder, unsigned denominator) {
    j_decompress_ptr cinfo = &decoder.cinfo;
    if (setjmp(decoder.errors.jump)) return false;
    cinfo->out_color_space = JCS_EXT_RGBA;  // libjpeg-turbo writes RGBA with alpha 255 directly
    cinfo->scale_num = 1;
    cinfo->scale_denom = denominator;
    jpeg_calc_output_dimensions(cinfo);
    return cinfo->output_components == 4;
}

// Where decoded rows go: straight into the picture when it has the decoder's output size,
// otherwise through `row` into the downscaler.
struct RowSink {
    Picture* picture = nullptr;
    AreaDownscaler* shrink = nullptr;
    std::uint8_t* row = nullptr;
};

bool ReadPixels(JpegDecoder& decoder, const RowSink& sink, const DecodeRequest& request) {
    j_decompress_ptr cinfo = &decoder.cinfo;
    if (setjmp(decoder.errors.jump)) return false;
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        if (request.Stopped()) return false;
        JSAMPROW row = sink.shrink != nullptr
                           ? sink.row
                           : sink.picture->Data() + static_cast<std::size_t>(cinfo->output_scanline) * sink.picture->Stride();
        jpeg_read_scanlines(cinfo, &row, 1);
        if (sink.shrink != nullptr) sink.shrink->AddRow(row);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// The largest of libjpeg's reductions (1/8, 1/4, 1/2) whose output still covers `size`.
unsigned ScaleDenominator(std::uint64_t width, std::uint64_t height, PictureSize size) {
    for (const unsigned d : {8u, 4u, 2u}) {
        if ((width + d - 1) / d >= static_cast<std::uint64_t>(size.width) &&
            (height + d - 1) / d >= static_cast<std::uint64_t>(size.height))
            return d;
    }
    return 1;
}

}  // namespace

std::optional<Picture> DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeRequest& request) {
    JpegDecoder decoder;
    if (!ReadHeader(decoder, bytes)) return std::nullopt;
    const JDIMENSION width = decoder.cinfo.image_width, height = decoder.cinfo.image_height;
    if (!FitsLimits(width, height, request.limits)) return std::nullopt;
    const PictureSize size = FitInside(static_cast<int>(width), static_cast<int>(height), request.box);
    if (!ScaleOutput(decoder, ScaleDenominator(width, height, size))) return std::nullopt;
    const auto decodedWidth = static_cast<int>(decoder.cinfo.output_width);
    const auto decodedHeight = static_cast<int>(decoder.cinfo.output_height);

    std::optional<Picture> picture;
    std::optional<AreaDownscaler> shrink;
    std::vector<std::uint8_t> row;
    try {
        if (decodedWidth == size.width && decodedHeight == size.height) {
            picture.emplace(size.width, size.height);
        } else {
            shrink.emplace(decodedWidth, decodedHeight, std::min(size.width, decodedWidth),
                           std::min(size.height, decodedHeight));
            row.resize(static_cast<std::size_t>(decodedWidth) * Picture::kBytesPerPixel);
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const RowSink sink{picture ? &*picture : nullptr, shrink ? &*shrink : nullptr, row.data()};
    if (!ReadPixels(decoder, sink, request)) return std::nullopt;
    if (shrink) return std::move(*shrink).Finish();
    return picture;
}

}  // namespace engine::detail
