#pragma once
// Group commit for likes. Requests hand their like or unlike to the batcher and are answered
// later; one writer thread takes everything queued (up to `maxBatch`), applies it in order in
// one transaction (Storage::SetLikes) and only then runs each change's completion, so no
// like is acknowledged before it is committed. Under load many likes share one commit, which
// is what a like costs most of; alone, a like is committed at once, without waiting to
// gather others.
//
// Thread-safe: Submit from any thread. Completions run on the batcher's thread, one after
// another, and must not block for long.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "server/storage.h"

namespace server {

class LikeBatcher {
  public:
    using Done = std::function<void(const LikeOutcome&)>;

    // With `start` false the thread waits for Start() before taking anything, so what was
    // submitted until then is one batch (for tests).
    explicit LikeBatcher(Storage& storage, std::size_t maxBatch = 256, bool start = true);
    ~LikeBatcher();  // Stop()
    LikeBatcher(const LikeBatcher&) = delete;
    LikeBatcher& operator=(const LikeBatcher&) = delete;

    void Start();
    // Queues a change. After Stop() the change is refused: `done` runs at once with an error.
    void Submit(const LikeChange& change, Done done);
    // Applies and answers everything already queued, then ends the thread. Idempotent.
    void Stop();

  private:
    struct Pending {
        LikeChange change;
        Done done;
    };

    void Run();

    Storage& storage_;
    const std::size_t maxBatch_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> queue_;
    bool started_ = false;
    bool stopping_ = false;
    std::mutex joinMutex_;  // Stop() from two threads joins once
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace server
