#include "engine/media/png_encode_job.h"

#include <system_error>

namespace engine {

PngEncodeJob::PngEncodeJob(const Picture& picture, PngEncoder encoder) : picture_(picture) {
    auto encode = [this, encoder] { return EncodePng(picture_, encoder); };
    try {
        file_ = std::async(std::launch::async, encode);
    } catch (const std::system_error&) {
        file_ = std::async(std::launch::deferred, encode);  // no thread to be had: encoded in Take
    }
}

std::vector<std::uint8_t> PngEncodeJob::Take() {
    if (!file_.valid()) return {};
    return file_.get();
}

}  // namespace engine
