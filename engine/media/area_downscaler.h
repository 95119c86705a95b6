#pragma once

#include <cstdint>
#include <vector>

#include "engine/media/picture.h"

namespace engine {

// Shrinks a picture whose rows arrive one at a time, top to bottom, to a smaller size by area
// averaging: each output pixel is the mean of the source area it covers, fractional source
// pixels weighted by how much of them it covers. Colours are averaged weighted by alpha, so a
// transparent pixel's colour never bleeds into its neighbours. Holds two output rows of sums,
// never the source picture: a decoder can feed it straight from its row loop.
class AreaDownscaler {
  public:
    // Source and output sizes; the output may not be larger than the source in either direction.
    // Throws std::invalid_argument otherwise, or for an empty size.
    AreaDownscaler(int sourceWidth, int sourceHeight, int width, int height);

    // The next source row: sourceWidth RGBA pixels. Rows past sourceHeight are ignored.
    void AddRow(const std::uint8_t* rgba);
    int RowsAdded() const { return sourceRow_; }
    // The output, once every source row has been added (rows not added count as transparent).
    Picture Finish() &&;

  private:
    // Where one source column or row lands: weight w0 on output index `first`, w1 on first + 1.
    struct Share {
        int first = 0;
        float w0 = 0;
        float w1 = 0;
    };
    static std::vector<Share> Shares(int source, int output);
    void EmitRow();

    int sourceWidth_, sourceHeight_, width_, height_;
    std::vector<Share> columns_, rows_;
    // Premultiplied sums (r*a, g*a, b*a, a) for the output row being filled and the next one.
    std::vector<float> current_, next_, line_;
    int sourceRow_ = 0;
    int outputRow_ = 0;
    Picture out_;
};

}  // namespace engine
