#include "engine/media/picture_decode_job.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "engine/media/worker_threads.h"

namespace engine {

PictureDecodeJob::PictureDecodeJob(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner, FitBox box,
                                   DecodeLimits limits, std::shared_ptr<Slots> slots)
    : bytes_(bytes), owner_(std::move(owner)) {
    auto decode = [this, box, limits, slots = std::move(slots)]() -> std::optional<Picture> {
        if (!slots) return DecodePictureToFit(bytes_, box, limits, &stop_);
        // Waiting for a turn, a dropped job gives up.
        while (!slots->TryAcquireFor(std::chrono::milliseconds(5)))
            if (stop_.load(std::memory_order_relaxed)) return std::nullopt;
        struct Turn {
            Slots& slots;
            ~Turn() { slots.Release(); }
        } turn{*slots};
        return DecodePictureToFit(bytes_, box, limits, &stop_);
    };
    try {
        // Where the platform has no threads (the browser, where std::async never returns) the
        // decoding waits for Take.
        picture_ = std::async(HasWorkerThreads() ? std::launch::async : std::launch::deferred, decode);
    } catch (const std::system_error&) {
        picture_ = std::async(std::launch::deferred, decode);  // no thread to be had: decoded in Take
    }
}

bool PictureDecodeJob::Slots::TryAcquireFor(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait, [this] { return free_ > 0; })) return false;
    --free_;
    return true;
}

void PictureDecodeJob::Slots::Release() {
    {
        const std::lock_guard lock(mutex_);
        ++free_;
    }
    freed_.notify_one();
}

PictureDecodeJob::~PictureDecodeJob() {
    stop_.store(true, std::memory_order_relaxed);
    // The future's destructor waits for a thread still running; a deferred decoding never runs.
}

bool PictureDecodeJob::Done() const {
    if (!picture_.valid()) return true;
    // A deferred decoding reports "deferred": it runs in Take, which then does not wait on a thread.
    return picture_.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
}

std::optional<Picture> PictureDecodeJob::Take() {
    taken_ = true;
    if (!picture_.valid()) return std::nullopt;
    return picture_.get();
}

std::shared_ptr<PictureDecodeJob> PictureDecoding::Start(std::span<const std::uint8_t> bytes,
                                                         std::shared_ptr<const void> owner, FitBox box,
                                                         DecodeLimits limits) {
    std::erase_if(jobs_, [](const std::weak_ptr<PictureDecodeJob>& j) { return j.expired(); });
    auto job = std::make_shared<PictureDecodeJob>(bytes, std::move(owner), box, limits, slots_);
    jobs_.push_back(job);
    return job;
}

std::size_t PictureDecoding::Pending() const {
    return static_cast<std::size_t>(std::count_if(jobs_.begin(), jobs_.end(), [](const std::weak_ptr<PictureDecodeJob>& j) {
        const auto job = j.lock();
        return job && !job->Taken();
    }));
}

std::size_t PictureDecoding::Decoding() const {
    return static_cast<std::size_t>(std::count_if(jobs_.begin(), jobs_.end(), [](const std::weak_ptr<PictureDecodeJob>& j) {
        const auto job = j.lock();
        return job && !job->Taken() && !job->Done();
    }));
}

}  // namespace engine
