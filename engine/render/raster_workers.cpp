/*
 * Starts threads one by one into a vector, which is emptied once they are joined.
 */
#include "engine/render/raster_workers.h"

#include <system_error>

namespace engine {

void RasterWorkers::Start(int count, const std::function<void(int)>& loop) {
    for (int i = 0; i < count; ++i) {
        try {
            threads_.emplace_back(loop, i);
        } catch (const std::system_error&) {
            break;  // fewer workers
        }
    }
}

void RasterWorkers::Join() {
    for (auto& t : threads_) {
        if (t.joinable()) t.join();
    }
    // Makes empty() true again, so a later Join, such as the destructor's, does nothing.
    threads_.clear();
}

}  // namespace engine
