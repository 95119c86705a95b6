#pragma once
// How long the main loop may sleep after a frame. While anything moves or waits on something
// outside (a drawn frame, a playing animation, a request in flight, a routine checking a
// condition every frame), the next frame is needed at the frame rate. Otherwise nothing can
// change before the next event or the earliest delayed call or timed routine, and the loop may
// sleep until then.
#include <cstdint>

namespace engine {

class World;

// Ticks (microseconds of game time, which on the real clock is real time) the loop may wait
// after the frame that just ran before it runs the next one, at most `capTicks`; 0 when the
// next frame is needed at the usual frame rate. `frameWasDrawn`: the renderer drew the frame
// (its picture changed), which is taken to mean something is moving.
std::int64_t IdleTicks(World& world, bool frameWasDrawn, std::int64_t capTicks);

}  // namespace engine
