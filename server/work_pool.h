#pragma once
// A few threads for slow work that must not hold the request threads (checking and storing
// uploaded pictures), with a bounded queue: work past it is refused at once, so a burst of
// uploads costs at most the queue's memory and delays nothing else.
//
// Thread-safe. Stop() (and the destructor) lets the work that is running finish, drops what
// is still queued (a server that stops answers none of it), then joins.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class WorkPool {
  public:
    WorkPool(std::size_t threads, std::size_t maxQueued);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Queues the work; false (and nothing queued) when the queue is full or the pool stopped.
    bool TrySubmit(std::function<void()> work);
    // Finishes the work running, drops the work queued, ends the threads. Idempotent.
    void Stop();
    // Work waiting for a thread.
    std::size_t Queued();

  private:
    void Run();

    const std::size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::mutex joinMutex_;
    std::vector<std::thread> threads_;  // last: start once the members above exist
};

}  // namespace server
