/*
 * Allocates, checks and indexes the RGBA buffer behind a picture. Both constructors get the byte
 * count from BufferSize, which rejects impossible sizes, so the buffer always matches width and
 * height. Pixel access goes through Offset and row access through RowOffset, and both throw before
 * any byte is touched.
 */
#include "engine/media/picture.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace engine {

namespace {

std::size_t BufferSize(int width, int height) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("Picture: size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is negative; width and height must be 0 or more");
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const std::size_t maxBytes = std::vector<std::uint8_t>().max_size();
    // Dividing the limit instead of multiplying the sizes means the product can't wrap round to a
    // small number. A zero width is tested first because it is a divisor.
    if (w != 0 && h > maxBytes / Picture::kBytesPerPixel / w) {
        throw std::invalid_argument("Picture: size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " does not fit in memory; use a smaller picture");
    }
    return w * h * Picture::kBytesPerPixel;
}

}  // namespace

Picture::Picture(int width, int height, Pixel fill)
    : width_(width), height_(height), pixels_(BufferSize(width, height)) {
    // The vector starts out zeroed, which already is transparent black, so the default fill needs
    // no loop.
    if (fill != Pixel{}) {
        for (std::size_t i = 0; i < pixels_.size(); i += kBytesPerPixel) {
            pixels_[i] = fill.r;
            pixels_[i + 1] = fill.g;
            pixels_[i + 2] = fill.b;
            pixels_[i + 3] = fill.a;
        }
    }
}

Picture::Picture(int width, int height, std::vector<std::uint8_t> rgba)
    : width_(width), height_(height), pixels_(std::move(rgba)) {
    // A 2x3 picture needs exactly 24 bytes; a longer buffer is refused as well as a shorter one.
    const std::size_t expected = BufferSize(width, height);
    if (pixels_.size() != expected) {
        throw std::invalid_argument("Picture: a " + std::to_string(width) + "x" + std::to_string(height) +
                                    " picture needs " + std::to_string(expected) + " RGBA bytes, got " +
                                    std::to_string(pixels_.size()));
    }
}

// Both coordinates are tested because an x equal to the width would otherwise land on the next
// row's first pixel. In a picture 4 wide, (1, 2) is at 2 * 16 + 4 = 36.
std::size_t Picture::Offset(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        throw std::out_of_range("Picture: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is outside the " + std::to_string(width_) + "x" + std::to_string(height_) +
                                " picture");
    }
    return static_cast<std::size_t>(y) * Stride() + static_cast<std::size_t>(x) * kBytesPerPixel;
}

Pixel Picture::At(int x, int y) const {
    const std::uint8_t* p = pixels_.data() + Offset(x, y);
    return Pixel{p[0], p[1], p[2], p[3]};
}

void Picture::Set(int x, int y, Pixel pixel) {
    std::uint8_t* p = pixels_.data() + Offset(x, y);
    p[0] = pixel.r;
    p[1] = pixel.g;
    p[2] = pixel.b;
    p[3] = pixel.a;
}

std::size_t Picture::RowOffset(int y) const {
    if (y < 0 || y >= height_) {
        throw std::out_of_range("Picture: row " + std::to_string(y) + " is outside the " +
                                std::to_string(width_) + "x" + std::to_string(height_) + " picture");
    }
    return static_cast<std::size_t>(y) * Stride();
}

// The span is a view into the picture's own buffer, so it must not outlive the picture or be used
// after TakePixels.
std::span<std::uint8_t> Picture::Row(int y) {
    return std::span<std::uint8_t>(pixels_).subspan(RowOffset(y), Stride());
}

std::span<const std::uint8_t> Picture::Row(int y) const {
    return std::span<const std::uint8_t>(pixels_).subspan(RowOffset(y), Stride());
}

std::vector<std::uint8_t> Picture::TakePixels() && {
    std::vector<std::uint8_t> taken = std::move(pixels_);
    pixels_.clear();
    // The size is zeroed with the buffer; otherwise the bounds checks would still accept
    // coordinates for bytes that are gone.
    width_ = 0;
    height_ = 0;
    return taken;
}

}  // namespace engine
