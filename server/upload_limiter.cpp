#include "server/upload_limiter.h"

#include <algorithm>
#include <utility>

namespace server {

UploadLimiter::UploadLimiter(std::size_t perMinute, MonotonicClock clock)
    : perMinute_(perMinute), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

UploadLimiter::Slot::Slot(Slot&& other) noexcept
    : limiter_(std::exchange(other.limiter_, nullptr)), user_(other.user_), at_(other.at_) {}

UploadLimiter::Slot::~Slot() {
    if (limiter_ != nullptr) limiter_->Release(user_, at_);
}

std::variant<UploadLimiter::Slot, UploadLimiter::Refusal> UploadLimiter::Take(UserKey user) {
    if (perMinute_ == 0) return Slot(nullptr, user, {});
    std::lock_guard lock(mutex_);
    const auto now = clock_();  // read under the lock, so each user's times stay in order
    ForgetIdleUsers(now);
    auto& times = recent_[user];
    while (!times.empty() && times.front() + kWindow <= now) times.pop_front();
    if (times.size() >= perMinute_) {
        const auto wait = times.front() + kWindow - now;
        // Rounded up, so a client that waits this long is let through.
        return Refusal{std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(wait))};
    }
    times.push_back(now);
    return Slot(this, user, now);
}

void UploadLimiter::Release(UserKey user, std::chrono::steady_clock::time_point at) {
    std::lock_guard lock(mutex_);
    const auto found = recent_.find(user);
    if (found == recent_.end()) return;
    auto& times = found->second;
    const auto it = std::find(times.begin(), times.end(), at);
    if (it != times.end()) times.erase(it);
}

std::size_t UploadLimiter::TrackedUsers() {
    std::lock_guard lock(mutex_);
    return recent_.size();
}

void UploadLimiter::ForgetIdleUsers(std::chrono::steady_clock::time_point now) {
    // Once a window, drop users with nothing left in it, so the map holds only recent posters.
    if (now - lastSweep_ < kWindow) return;
    lastSweep_ = now;
    std::erase_if(recent_, [&](const auto& entry) {
        return entry.second.empty() || entry.second.back() + kWindow <= now;
    });
}

}  // namespace server
