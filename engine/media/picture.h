#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// One RGBA pixel, 8 bits a channel, alpha not premultiplied.
struct Pixel {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    bool operator==(const Pixel&) const = default;
};

// A picture in memory: width x height pixels stored as tightly packed 8-bit RGBA bytes
// (R, G, B, A in that byte order), row 0 at the top, no padding between rows.
//
// A plain value type with no knowledge of any renderer: the byte layout is the one SDL calls
// SDL_PIXELFORMAT_RGBA32, so Data() and Stride() can be handed straight to texture uploads and
// frame read-backs. The pixel buffer always holds exactly width * height * 4 bytes.
class Picture {
  public:
    static constexpr int kBytesPerPixel = 4;

    // The empty picture, 0 x 0.
    Picture() = default;

    // A picture of the given size, every pixel set to `fill` (transparent black by default).
    // Throws std::invalid_argument for a negative size or one whose buffer would not fit in memory.
    Picture(int width, int height, Pixel fill = {});

    // Takes over an existing RGBA buffer. Throws std::invalid_argument unless
    // rgba.size() == width * height * 4.
    Picture(int width, int height, std::vector<std::uint8_t> rgba);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    // Bytes from the start of one row to the start of the next.
    std::size_t Stride() const { return static_cast<std::size_t>(width_) * kBytesPerPixel; }

    // The pixel at column x, row y (row 0 at the top). Throws std::out_of_range outside the picture.
    Pixel At(int x, int y) const;
    void Set(int x, int y, Pixel pixel);

    // One row's bytes. Throws std::out_of_range unless 0 <= y < Height().
    std::span<std::uint8_t> Row(int y);
    std::span<const std::uint8_t> Row(int y) const;

    std::uint8_t* Data() { return pixels_.data(); }
    const std::uint8_t* Data() const { return pixels_.data(); }
    const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
    // Hands the buffer out and leaves this picture empty.
    std::vector<std::uint8_t> TakePixels() &&;

    bool operator==(const Picture&) const = default;

  private:
    std::size_t Offset(int x, int y) const;
    std::size_t RowOffset(int y) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace engine
