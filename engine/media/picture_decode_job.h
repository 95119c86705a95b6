#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/media/picture.h"
#include "engine/media/picture_decode.h"

namespace engine {

// A picture decoded to fit a box (DecodePictureToFit) on a thread of its own from the moment the
// job is made, so the frame that needs the picture does not pay for decoding it. The bytes are
// not copied: `owner` keeps them alive until the decoding is over.
//
//   auto job = std::make_shared<PictureDecodeJob>(request->Bytes(), request, box, limits);
//   co_await WaitUntil([job] { return job->Done(); });
//   std::optional<Picture> picture = job->Take();
//
// When no thread can be started, the decoding runs in Take instead. Dropping a job that is still
// decoding stops it at its next row and waits only for that. Jobs given the same slots take
// turns, so that a wall of many pictures does not decode them all at once (a large progressive
// JPEG holds its whole picture's coefficients while it decodes, whatever size it comes out at).
class PictureDecodeJob {
public:
    // At most this many jobs sharing one set of slots decode at once; the others wait their turn.
    // A counting semaphore on a mutex: std::counting_semaphore's timed wait needs sem_timedwait,
    // which the browser's C library lacks.
    class Slots {
    public:
        explicit Slots(int count) : free_(count) {}
        bool TryAcquireFor(std::chrono::milliseconds wait);
        void Release();

    private:
        std::mutex mutex_;
        std::condition_variable freed_;
        int free_;
    };

    PictureDecodeJob(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner, FitBox box,
                     DecodeLimits limits = {}, std::shared_ptr<Slots> slots = nullptr);
    ~PictureDecodeJob();
    PictureDecodeJob(const PictureDecodeJob&) = delete;
    PictureDecodeJob& operator=(const PictureDecodeJob&) = delete;

    // Whether the picture is ready to take (or the decoding has failed): Take would not wait.
    bool Done() const;
    // The picture, nullopt when the bytes are not a picture it can decode within the limits;
    // waits for it if need be. Once: later calls return nullopt.
    std::optional<Picture> Take();
    bool Taken() const { return taken_; }

private:
    const std::span<const std::uint8_t> bytes_;
    const std::shared_ptr<const void> owner_;  // keeps bytes_ alive
    std::atomic<bool> stop_{false};
    bool taken_ = false;
    // Declared last, so it goes first: the destructor's wait happens while what the thread reads
    // is still there.
    std::future<std::optional<Picture>> picture_;
};

// The world's count of pictures being decoded for the game, so that scripts and tests can wait
// until every decoded picture has been handed over (see Activity). Jobs made through Start
// count from the moment they start until their picture is taken or they are dropped.
class PictureDecoding {
public:
    // Pictures decoded at once.
    static constexpr int kSlots = 2;

    std::shared_ptr<PictureDecodeJob> Start(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner,
                                            FitBox box, DecodeLimits limits = {});
    // Jobs started here whose picture has not been taken yet.
    std::size_t Pending() const;
    // Of those, the ones still decoding (not Done).
    std::size_t Decoding() const;

private:
    std::vector<std::weak_ptr<PictureDecodeJob>> jobs_;
    std::shared_ptr<PictureDecodeJob::Slots> slots_ = std::make_shared<PictureDecodeJob::Slots>(kSlots);
};

}  // namespace engine
