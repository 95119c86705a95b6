/*
 * Keeps a bucket of fractional tokens per key and refills it by elapsed time when its key comes
 * back, so no timer is needed. Take does the sweep, the refill and the spending under one lock,
 * with a single clock reading for all three.
 */
#include "server/rate_limiter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace server {

namespace {

constexpr std::chrono::seconds kWindow{60};

}  // namespace

RateLimiter::RateLimiter(std::size_t perMinute, MonotonicClock clock)
    : perMinute_(perMinute), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

std::optional<RateLimiter::Refusal> RateLimiter::Take(std::string_view key) {
    if (perMinute_ == 0) return std::nullopt;
    const double capacity = static_cast<double>(perMinute_);
    // A limit of 30 a minute refills 0.5 tokens a second.
    const double perSecond = capacity / static_cast<double>(kWindow.count());
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    // Sweeps before the lookup, so no entry is erased while a reference to it is in use.
    ForgetFullBuckets(now);
    auto [found, added] = buckets_.try_emplace(std::string(key), Bucket{capacity, now});
    Bucket& bucket = found->second;
    if (!added) {
        const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
        // The cap stops an idle key from saving up more than one full burst.
        bucket.tokens = std::min(capacity, bucket.tokens + std::max(0.0, elapsed) * perSecond);
        bucket.updated = now;
    }
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return std::nullopt;
    }
    // Rounded up, so a client that waits this long is let through.
    const double wait = (1.0 - bucket.tokens) / perSecond;
    // At 30 a minute with 0.25 tokens left, the wait is 0.75 / 0.5 = 1.5 s, reported as 2.
    return Refusal{std::chrono::seconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(wait))))};
}

std::size_t RateLimiter::TrackedKeys() {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

void RateLimiter::ForgetFullBuckets(std::chrono::steady_clock::time_point now) {
    // A bucket untouched for a whole window has refilled: forgetting it changes nothing.
    if (now - lastSweep_ < kWindow) return;
    // Limits the walk over the whole map to once a window.
    lastSweep_ = now;
    std::erase_if(buckets_, [&](const auto& entry) { return now - entry.second.updated >= kWindow; });
}

std::string RetryText(const RateLimiter::Refusal& refusal) {
    return "try again in " + std::to_string(refusal.retryAfter.count()) + " s";
}

}  // namespace server
