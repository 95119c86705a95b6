/*
 * Pins down the memory layout of a picture, the sizes and coordinates it throws on, and what
 * remains once its buffer is moved out, with no encoder or decoder involved.
 */
#include "engine/media/picture.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using engine::Picture;
using engine::Pixel;

// Width and height differ, and so do the four channel values, so swapped axes or channels cannot
// pass unnoticed.
TEST(PictureTest, StoresRgbaRowsTopDownWithoutPadding) {
    Picture picture(3, 2, Pixel{1, 2, 3, 4});
    picture.Set(2, 1, Pixel{10, 20, 30, 40});
    ASSERT_EQ(picture.Pixels().size(), 3u * 2u * 4u);
    EXPECT_EQ(picture.Stride(), 12u);
    EXPECT_EQ(picture.At(0, 0), (Pixel{1, 2, 3, 4}));
    EXPECT_EQ(picture.At(2, 1), (Pixel{10, 20, 30, 40}));
    // The last pixel of the last row is the last four bytes, in R, G, B, A order.
    const std::vector<std::uint8_t> tail(picture.Pixels().end() - 4, picture.Pixels().end());
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{10, 20, 30, 40}));
    // Row 1 starts one stride in: 3 pixels of 4 bytes is 12, with no gap after row 0.
    EXPECT_EQ(picture.Row(1).data(), picture.Data() + 12);
}

TEST(PictureTest, RefusesInconsistentSizesAndOutOfRangeAccess) {
    EXPECT_THROW(Picture(-1, 4), std::invalid_argument);
    // A 2x2 picture needs exactly 2 * 2 * 4 = 16 bytes; 15 is one short.
    EXPECT_THROW(Picture(2, 2, std::vector<std::uint8_t>(15)), std::invalid_argument);
    constexpr int kHuge = std::numeric_limits<int>::max();
    EXPECT_THROW(Picture(kHuge, kHuge), std::invalid_argument);  // more bytes than size_t counts
    EXPECT_NO_THROW(Picture(2, 2, std::vector<std::uint8_t>(16)));

    Picture picture(4, 3);
    // Valid x is 0 to 3 and valid y is 0 to 2; each call breaks just one bound.
    EXPECT_THROW(picture.At(4, 0), std::out_of_range);
    EXPECT_THROW(picture.At(0, -1), std::out_of_range);
    EXPECT_THROW(picture.Set(0, 3, Pixel{}), std::out_of_range);
    EXPECT_THROW(picture.Row(3), std::out_of_range);
}

TEST(PictureTest, TakePixelsLeavesAnEmptyPicture) {
    Picture picture(2, 2, Pixel{9, 9, 9, 9});
    const std::vector<std::uint8_t> pixels = std::move(picture).TakePixels();
    EXPECT_EQ(pixels.size(), 16u);
    EXPECT_TRUE(picture.Empty());  // NOLINT(bugprone-use-after-move): documented to be empty
    EXPECT_EQ(picture, Picture());
}

}  // namespace
