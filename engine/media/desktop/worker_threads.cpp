#include "engine/media/worker_threads.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace engine {

unsigned WorkerCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void RunJobs(unsigned count, const std::function<void(unsigned)>& job) {
    if (count == 0) return;
    std::vector<std::jthread> helpers;
    helpers.reserve(count - 1);
    for (unsigned i = 1; i < count; ++i) {
        try {
            helpers.emplace_back([&job, i] { job(i); });
        } catch (const std::system_error&) {
            job(i);  // no thread to be had: do it here
        }
    }
    job(0);
    // Leaving the scope joins the helpers.
}

}  // namespace engine
