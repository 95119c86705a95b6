/*
 * Runs submitted callables on a fixed set of threads, first in, first out. mutex_ guards the queue
 * and the stop flag, and each job runs with it released, so a long job blocks neither submitters
 * nor the other workers.
 */
#include "server/work_pool.h"

#include <utility>

namespace server {

WorkPool::WorkPool(std::size_t threads, std::size_t maxQueued) : maxQueued_(maxQueued) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

WorkPool::~WorkPool() {
    Stop();
}

bool WorkPool::TrySubmit(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= maxQueued_) return false;
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
    return true;
}

void WorkPool::Stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // The swap leaves the queue empty, which is what lets Run() return once stopping_ is set.
        // The dropped callables are destroyed when Stop() returns, after mutex_ is released.
        dropped.swap(queue_);
    }
    wake_.notify_all();
    std::lock_guard join(joinMutex_);
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

std::size_t WorkPool::Queued() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void WorkPool::Run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();  // the caller's work catches its own failures
    }
}

}  // namespace server
