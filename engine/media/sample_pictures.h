#pragma once

// Procedural pictures for tests and benchmarks (target tullo_media_samples, not part of the game).

#include <cstdint>

#include "engine/media/picture.h"

namespace engine::samples {

// An opaque frame that looks like the game's screen: a sky gradient with a soft sun, clouds, a
// wavy lawn, a character of flat colours with dark anti-aliased outlines, a translucent shadow,
// a top bar with a coin and rows of small text-like glyphs, and gradient buttons with labels.
// Deterministic for a given size; shapes scale with the width.
Picture MakeCartoonFrame(int width, int height);

// Every byte, alpha included, from a seeded generator: incompressible, and exercises every
// channel value.
Picture MakeNoise(int width, int height, std::uint32_t seed);

}  // namespace engine::samples
