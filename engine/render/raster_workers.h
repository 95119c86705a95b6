#pragma once
// The long-lived threads of a rasteriser (svg_rasteriser.h, text_rasteriser.h). Each runs its
// owner's loop until the owner sets its stop flag and wakes them, then calls Join before its
// queue and pictures go. A thread the system cannot give leaves fewer workers; with none, the
// owner makes everything on the thread that asks for it.

#include <functional>
#include <thread>
#include <vector>

namespace engine {

class RasterWorkers {
public:
    RasterWorkers() = default;
    ~RasterWorkers() { Join(); }
    RasterWorkers(const RasterWorkers&) = delete;
    RasterWorkers& operator=(const RasterWorkers&) = delete;

    // Starts up to `count` threads; thread i runs loop(i).
    void Start(int count, const std::function<void(int)>& loop);
    void Join();
    bool empty() const { return threads_.empty(); }

private:
    std::vector<std::thread> threads_;
};

}  // namespace engine
