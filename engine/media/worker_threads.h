#pragma once
// Work spread over threads where the platform has them: the desktop's cores, or, in the browser
// (no threads), the calling thread alone. The PNG encoder cuts a picture into bands this way.
#include <functional>

namespace engine {

// How many jobs can usefully run at once: the cores on the desktop, 1 in the browser.
unsigned WorkerCount();

// Runs job(0), ..., job(count - 1) and returns once all have run. job(0) runs on the calling
// thread; the others on threads of their own where the platform has threads, each on the
// calling thread instead when no thread can be had (and always in the browser). `job` must
// not throw.
void RunJobs(unsigned count, const std::function<void(unsigned)>& job);

}  // namespace engine
