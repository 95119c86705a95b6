/*
 * Runs each job in turn on the calling thread, making parallel work sequential.
 */
#include "engine/media/worker_threads.h"

namespace engine {

unsigned WorkerCount() { return 1; }

bool HasWorkerThreads() { return false; }

void RunJobs(unsigned count, const std::function<void(unsigned)>& job) {
    for (unsigned i = 0; i < count; ++i) job(i);
}

}  // namespace engine
