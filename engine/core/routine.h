#pragma once
// Routines: C++20 coroutines that wait for time, the next frame, the end of the frame or
// a condition, and then run their next step in one piece on the main thread.
//
//   Routine MyWall() { co_await WaitForSeconds(5); ... }
//   StartCoroutine(MyWall());
//
// A routine belongs to the behaviour that started it and dies with it; it is never
// resumed after its owner is gone. Note for g++ 12: bind every co_await result to a
// local first; never co_await inside a braced initializer or a ?: expression.
#include "engine/core/coroutine.h"
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

struct RoutineWait {
    enum class Kind { NextFrame, Seconds, EndOfFrame, Until };
    Kind kind = Kind::NextFrame;
    double seconds = 0;                 // Kind::Seconds, until armed
    std::int64_t dueTick = 0;           // Kind::Seconds, once armed
    std::function<bool()> condition;    // Kind::Until
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        Routine get_return_object() { return Routine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using CoroutineHandle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(CoroutineHandle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }
    // Runs the next step; rethrows what the step threw.
    void Resume() {
        handle_.resume();
        if (auto err = std::exchange(handle_.promise().error, nullptr)) std::rethrow_exception(err);
    }
    RoutineWait& Wait() { return handle_.promise().wait; }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    CoroutineHandle handle_;
};

namespace detail {
struct SetWait {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::CoroutineHandle h) noexcept { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Resumes in the first frame whose time is at least this many seconds later.
inline detail::SetWait WaitForSeconds(double seconds) {
    return {RoutineWait{RoutineWait::Kind::Seconds, seconds, 0, {}}};
}
// Resumes in the next frame.
inline detail::SetWait NextFrame() { return {RoutineWait{RoutineWait::Kind::NextFrame, 0, 0, {}}}; }
// Resumes at the end of this frame, after it has been rendered.
inline detail::SetWait WaitForEndOfFrame() { return {RoutineWait{RoutineWait::Kind::EndOfFrame, 0, 0, {}}}; }
// Resumes in the first later frame in which the condition holds (tested once a frame).
inline detail::SetWait WaitUntil(std::function<bool()> condition) {
    return {RoutineWait{RoutineWait::Kind::Until, 0, 0, std::move(condition)}};
}

}  // namespace engine
