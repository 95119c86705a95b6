/*
 * Shrinks a picture by area averaging while its rows stream in. The constructor works out once,
 * for each axis, how every source pixel splits between output pixels. AddRow squeezes a row to the
 * output width in line_, then spreads that over current_ and next_. A source row that starts past
 * the current output row makes EmitRow turn the sums into bytes, and Finish emits the rest.
 */
#include "engine/media/area_downscaler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

std::vector<AreaDownscaler::Share> AreaDownscaler::Shares(int source, int output) {
    // Source pixel i covers [i * scale, (i + 1) * scale) in output pixels; scale <= 1, so it
    // touches at most two output pixels.
    const double scale = static_cast<double>(output) / source;
    std::vector<Share> shares(static_cast<std::size_t>(source));
    for (int i = 0; i < source; ++i) {
        const double start = i * scale;
        const double end = (i + 1) * scale;
        // The clamp keeps rounding in i * scale from giving an index past the last output pixel.
        const int first = std::min(static_cast<int>(std::floor(start)), output - 1);
        Share& s = shares[static_cast<std::size_t>(i)];
        s.first = first;
        // Shrinking 3 to 2, source pixel 1 covers [0.667, 1.333) and gives 0.333 to each output
        // pixel. The last output pixel has no neighbour, so w1 stays 0 there.
        if (end <= first + 1 || first + 1 >= output) {
            s.w0 = static_cast<float>(scale);
        } else {
            s.w0 = static_cast<float>(first + 1 - start);
            s.w1 = static_cast<float>(end - (first + 1));
        }
    }
    return shares;
}

AreaDownscaler::AreaDownscaler(int sourceWidth, int sourceHeight, int width, int height)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), width_(width), height_(height) {
    // Checked before Shares runs, which divides by the source size and relies on a scale of at
    // most 1.
    if (width <= 0 || height <= 0 || width > sourceWidth || height > sourceHeight)
        throw std::invalid_argument("AreaDownscaler: cannot shrink " + std::to_string(sourceWidth) + "x" +
                                    std::to_string(sourceHeight) + " to " + std::to_string(width) + "x" +
                                    std::to_string(height));
    columns_ = Shares(sourceWidth, width);
    rows_ = Shares(sourceHeight, height);
    const auto sums = static_cast<std::size_t>(width) * 4;
    current_.assign(sums, 0.0f);
    next_.assign(sums, 0.0f);
    line_.assign(sums, 0.0f);
    out_ = Picture(width, height);
}

void AreaDownscaler::AddRow(const std::uint8_t* rgba) {
    if (sourceRow_ >= sourceHeight_) return;
    const Share row = rows_[static_cast<std::size_t>(sourceRow_)];
    while (outputRow_ < row.first) EmitRow();
    // The row reduced to the output's width, premultiplied.
    std::fill(line_.begin(), line_.end(), 0.0f);
    for (int x = 0; x < sourceWidth_; ++x) {
        const std::uint8_t* p = rgba + static_cast<std::size_t>(x) * 4;
        const float a = p[3];
        const float r = p[0] * a, g = p[1] * a, b = p[2] * a;
        const Share& c = columns_[static_cast<std::size_t>(x)];
        float* o = &line_[static_cast<std::size_t>(c.first) * 4];
        o[0] += r * c.w0, o[1] += g * c.w0, o[2] += b * c.w0, o[3] += a * c.w0;
        // For the last column w1 is 0, and this test then keeps the writes inside line_.
        if (c.w1 > 0) o[4] += r * c.w1, o[5] += g * c.w1, o[6] += b * c.w1, o[7] += a * c.w1;
    }
    for (std::size_t i = 0; i < line_.size(); ++i) {
        current_[i] += line_[i] * row.w0;
        if (row.w1 > 0) next_[i] += line_[i] * row.w1;
    }
    ++sourceRow_;
}

void AreaDownscaler::EmitRow() {
    if (outputRow_ >= height_) return;
    std::uint8_t* out = out_.Row(outputRow_).data();
    auto channel = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int x = 0; x < width_; ++x) {
        const float* s = &current_[static_cast<std::size_t>(x) * 4];
        std::uint8_t* p = out + static_cast<std::size_t>(x) * 4;
        // The weights of an output pixel add up to one, so the sums are already means.
        const float a = s[3];
        // Dividing by the summed alpha undoes the premultiplying, so zero must be caught first.
        // Half opaque red and half transparent gives 32512.5 / 127.5 = 255 red at alpha 128.
        if (a <= 0.0f) {
            p[0] = p[1] = p[2] = p[3] = 0;
            continue;
        }
        p[0] = channel(s[0] / a), p[1] = channel(s[1] / a), p[2] = channel(s[2] / a), p[3] = channel(a);
    }
    // The sums already begun for the following row become current, and the used buffer is cleared
    // to take the row after it.
    current_.swap(next_);
    std::fill(next_.begin(), next_.end(), 0.0f);
    ++outputRow_;
}

// AddRow never emits the last output row, as no source row starts past it, so this loop must. The
// picture is moved out, so call it once.
Picture AreaDownscaler::Finish() && {
    while (outputRow_ < height_) EmitRow();
    return std::move(out_);
}

}  // namespace engine
