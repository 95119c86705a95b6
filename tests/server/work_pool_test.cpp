// The pool for slow work: bounded queue, refusals at once, a stop that waits only for the
// work running.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "server/work_pool.h"

namespace server {
namespace {

TEST(WorkPool, WorkPastTheQueueIsRefusedAtOnceAndAStopFinishesOnlyTheWorkRunning) {
    std::atomic<int> ran{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    WorkPool pool(1, 2);
    // The one thread is held by the first work; two more wait in the queue; the fourth is refused.
    ASSERT_TRUE(pool.TrySubmit([&] {
        busy.set_value();
        released.wait();
        ++ran;
    }));
    busy.get_future().wait();
    EXPECT_TRUE(pool.TrySubmit([&] { ++ran; }));
    EXPECT_TRUE(pool.TrySubmit([&] { ++ran; }));
    EXPECT_FALSE(pool.TrySubmit([&] { ran += 100; }));
    release.set_value();
    // All three run when the pool goes on; a stop meanwhile drops only what has not started.
    while (ran < 3) std::this_thread::yield();
    EXPECT_EQ(ran, 3);
    std::promise<void> secondBusy;
    std::promise<void> secondRelease;
    ASSERT_TRUE(pool.TrySubmit([&] {
        secondBusy.set_value();
        secondRelease.get_future().wait();
        ++ran;
    }));
    secondBusy.get_future().wait();
    ASSERT_TRUE(pool.TrySubmit([&] { ran += 100; }));
    std::thread stopper([&] { pool.Stop(); });
    while (pool.Queued() != 0) std::this_thread::yield();  // the stop has dropped it
    EXPECT_FALSE(pool.TrySubmit([&] { ran += 100; }));
    secondRelease.set_value();
    stopper.join();
    EXPECT_EQ(ran, 4);
    EXPECT_FALSE(pool.TrySubmit([&] { ran += 100; }));  // stopped
    pool.Stop();  // again: nothing happens
}

}  // namespace
}  // namespace server
