#pragma once
// At most N wall posts per user in any 60 seconds (a sliding window, so no burst of 2N
// across a minute's edge). The count lives in this process: servers sharing one database
// each keep their own, so behind a load balancer a user may post up to N per server.
//
// A slot is taken before the picture is checked and given back when the upload is refused
// for another reason, so only accepted posts count, and two uploads at once cannot both
// take the last slot.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <variant>

#include "server/storage.h"

namespace server {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

class UploadLimiter {
  public:
    static constexpr std::chrono::seconds kWindow{60};

    // `perMinute` 0: no limit. `clock` empty: std::chrono::steady_clock.
    explicit UploadLimiter(std::size_t perMinute, MonotonicClock clock = {});

    // A taken slot; it counts until the window passes, unless released first.
    class Slot {
      public:
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&&) = delete;
        Slot(const Slot&) = delete;
        ~Slot();  // releases unless kept
        void Keep() { limiter_ = nullptr; }

      private:
        friend class UploadLimiter;
        Slot(UploadLimiter* limiter, UserKey user, std::chrono::steady_clock::time_point at)
            : limiter_(limiter), user_(user), at_(at) {}
        UploadLimiter* limiter_;
        UserKey user_;
        std::chrono::steady_clock::time_point at_;
    };

    struct Refusal {
        std::chrono::seconds retryAfter;  // until the oldest counted post leaves the window
    };

    // A slot for one more post by this user, or when to try again.
    std::variant<Slot, Refusal> Take(UserKey user);

    std::size_t PerMinute() const { return perMinute_; }
    // Users with an entry (the memory the limiter holds), for tests.
    std::size_t TrackedUsers();

  private:
    void Release(UserKey user, std::chrono::steady_clock::time_point at);
    void ForgetIdleUsers(std::chrono::steady_clock::time_point now);

    std::size_t perMinute_;
    MonotonicClock clock_;
    std::mutex mutex_;
    // Per user, the times of the posts counted in the window, oldest first.
    std::unordered_map<UserKey, std::deque<std::chrono::steady_clock::time_point>> recent_;
    std::chrono::steady_clock::time_point lastSweep_{};
};

}  // namespace server
