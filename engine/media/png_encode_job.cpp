#include "engine/media/png_encode_job.h"

#include <system_error>
#include <utility>

#include "engine/media/worker_threads.h"

namespace engine {

PngEncodeJob::PngEncodeJob(std::shared_ptr<const Picture> picture)
    : picture_(std::move(picture)) {
    auto encode = [this] { return picture_ ? EncodePng(*picture_) : std::vector<std::uint8_t>(); };
    try {
        // Where the platform has no threads (the browser) the encoding waits for Take.
        file_ = std::async(HasWorkerThreads() ? std::launch::async : std::launch::deferred, encode);
    } catch (const std::system_error&) {
        file_ = std::async(std::launch::deferred, encode);  // no thread to be had: encoded in Take
    }
}

std::vector<std::uint8_t> PngEncodeJob::Take() {
    if (!file_.valid()) return {};
    return file_.get();
}

}  // namespace engine
