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

bool ReadPixels(JpegDecoder& decoder, Picture& picture) {
    j_decompress_ptr cinfo = &decoder.cinfo;
    if (setjmp(decoder.errors.jump)) return false;
    cinfo->out_color_space = JCS_EXT_RGBA;  // libjpeg-turbo writes RGBA with alpha 255 directly
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != static_cast<JDIMENSION>(picture.Width()) ||
        cinfo->output_height != static_cast<JDIMENSION>(picture.Height()) || cinfo->output_components != 4) {
        return false;
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = picture.Data() + static_cast<std::size_t>(cinfo->output_scanline) * picture.Stride();
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

std::optional<Picture> DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    JpegDecoder decoder;
    if (!ReadHeader(decoder, bytes)) return std::nullopt;
    if (!FitsLimits(decoder.cinfo.image_width, decoder.cinfo.image_height, limits)) return std::nullopt;
    std::optional<Picture> picture;
    try {
        picture.emplace(static_cast<int>(decoder.cinfo.image_width),
                        static_cast<int>(decoder.cinfo.image_height));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!ReadPixels(decoder, *picture)) return std::nullopt;
    return picture;
}

}  // namespace engine::detail
