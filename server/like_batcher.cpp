/*
 * Collects like changes in a queue guarded by mutex_ and has one thread apply them in batches.
 * Submit appends and wakes the thread; Run moves a batch out, lets go of the lock, stores the
 * batch through Storage::SetLikes and hands each outcome to its completion. As the lock is free
 * meanwhile, submitters can queue during a commit and a completion may itself call Submit. Stop
 * sets stopping_ under the lock Submit checks it with, so a change is either queued in time for
 * Run to answer it or refused.
 */
#include "server/like_batcher.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace server {

namespace {

void Complete(const LikeBatcher::Done& done, const LikeOutcome& outcome) {
    // A completion that throws must not end the thread and leave later likes unanswered.
    try {
        done(outcome);
    } catch (...) {
    }
}

}  // namespace

// A maxBatch of 0 becomes 1: with 0, Run would take nothing from a filled queue and loop without
// end.
LikeBatcher::LikeBatcher(Storage& storage, std::size_t maxBatch, bool start)
    : storage_(storage), maxBatch_(maxBatch == 0 ? 1 : maxBatch), started_(start), thread_([this] { Run(); }) {}

LikeBatcher::~LikeBatcher() {
    Stop();
}

void LikeBatcher::Start() {
    {
        std::lock_guard lock(mutex_);
        started_ = true;
    }
    wake_.notify_one();
}

void LikeBatcher::Submit(const LikeChange& change, Done done) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back({change, std::move(done)});
            wake_.notify_one();
            return;
        }
    }
    // Reached only when the change was not queued, so `done` has not been moved from. It runs in
    // the caller's thread, after the lock is released.
    Complete(done, LikeOutcome{std::nullopt, "the server is stopping; the like was not stored, send it again"});
}

void LikeBatcher::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        started_ = true;  // what is queued is still applied and answered
    }
    wake_.notify_one();
    std::lock_guard joining(joinMutex_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void LikeBatcher::Run() {
    std::vector<Pending> batch;
    std::vector<LikeChange> changes;
    for (;;) {
        // Cleared before the wait, so an idle thread does not hold on to finished completions and
        // what they captured.
        batch.clear();
        changes.clear();
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return (started_ && !queue_.empty()) || stopping_; });
            // Stopping alone does not end the loop: with 600 changes queued and maxBatch_ 256,
            // batches of 256, 256 and 88 still run first.
            if (queue_.empty()) return;  // stopping, and nothing left to answer
            while (!queue_.empty() && batch.size() < maxBatch_) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        for (const Pending& pending : batch) changes.push_back(pending.change);
        std::vector<LikeOutcome> outcomes;
        try {
            outcomes = storage_.SetLikes(changes);
        } catch (const std::exception& e) {
            outcomes.clear();
            const std::string text = e.what();
            outcomes.resize(changes.size(), LikeOutcome{std::nullopt, text.empty() ? "changing likes failed" : text});
        } catch (...) {
            // The empty list fails the size check below, which gives the whole batch a general
            // error.
            outcomes.clear();
        }
        // Nothing of a batch whose outcomes are missing was acknowledged as stored.
        if (outcomes.size() != batch.size())
            outcomes.assign(batch.size(), LikeOutcome{std::nullopt, "changing likes failed"});
        // Outcomes are matched to completions by position, so SetLikes must keep the order of
        // `changes`.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Complete(batch[i].done, outcomes[i]);
        }
    }
}

}  // namespace server
