#pragma once
// At most N events per key in any minute on average, with bursts of up to N at once: a
// token bucket per key that refills N tokens a minute. Keys are client addresses or users;
// a key whose bucket has filled up again is forgotten, so memory follows the keys active in
// the last minute. The counts live in this process (each server behind a balancer has its own).

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/upload_limiter.h"

namespace server {

class RateLimiter {
  public:
    // `perMinute` 0: no limit. `clock` empty: std::chrono::steady_clock.
    explicit RateLimiter(std::size_t perMinute, MonotonicClock clock = {});

    struct Refusal {
        std::chrono::seconds retryAfter;  // until the next event is allowed
    };

    // Counts one event for the key, or refuses it (and then counts nothing).
    std::optional<Refusal> Take(std::string_view key);

    std::size_t PerMinute() const { return perMinute_; }
    std::size_t TrackedKeys();  // for tests

  private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point updated;
    };
    void ForgetFullBuckets(std::chrono::steady_clock::time_point now);

    std::size_t perMinute_;
    MonotonicClock clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point lastSweep_{};
};

// "try again in N s" for a refusal's message.
std::string RetryText(const RateLimiter::Refusal& refusal);

}  // namespace server
