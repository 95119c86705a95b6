#pragma once
// How long the main loop may sleep after a frame. While anything moves or waits on something
// outside (a drawn frame, a playing animation, a request in flight, a routine checking a
// condition every frame), the next frame is needed at the frame rate. Otherwise nothing can
// change before the next event or the earliest delayed call or timed routine, and the loop may
// sleep until then.
#include <cstdint>

#include "engine/core/time.h"

namespace engine {

class World;

// The longest sleep towards a delayed call or timed routine that is due. The real clock adds at
// most kLongestRealStepTicks a frame, and counts the frame's own work as well as the sleep:
// keeping the sleep to half of that lets the clock count it in full, so a delay lasts as long
// in wall-clock time as on the game's clock (a longer sleep would be cut, and every timer would
// run slow while nothing moves).
inline constexpr std::int64_t kLongestTimedSleepTicks = kLongestRealStepTicks / 2;

// Ticks (microseconds of game time, which on the real clock is real time) the loop may wait
// after the frame that just ran before it runs the next one, at most `capTicks`; 0 when the
// next frame is needed at the usual frame rate. With something due the wait is at most
// kLongestTimedSleepTicks; with nothing due, `capTicks` (nothing waits on the clock then).
// `frameWasDrawn`: the renderer drew the frame
// (its picture changed), which is taken to mean something is moving.
std::int64_t IdleTicks(World& world, bool frameWasDrawn, std::int64_t capTicks);

}  // namespace engine
