#pragma once
// Comparing drawn frames pixel for pixel.
#include "engine/media/picture.h"

namespace engine::test {

// Pixels that differ between two pictures of one size (all of them when the sizes differ).
inline int CountDifferentPixels(const Picture& a, const Picture& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return a.Width() * a.Height();
    int differ = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) differ += a.At(x, y) == b.At(x, y) ? 0 : 1;
    return differ;
}

}  // namespace engine::test
