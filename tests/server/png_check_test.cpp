// PNG validation on pictures made in the test; the refusal cases as uploads are in api_test.
#include <gtest/gtest.h>

#include "server/png_check.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

TEST(PngCheck, AWholePictureWithinTheLimitsPassesWithItsSize) {
    const PngCheck check = CheckPng(testing::MakePng(300, 17), PngLimits{});
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(check.width, 300u);
    EXPECT_EQ(check.height, 17u);
}

TEST(PngCheck, EveryCutOfAPictureIsRefusedWithAReason) {
    const std::string png = testing::MakePng(40, 40);
    // Cutting anywhere loses either the header, pixel data or the end chunk.
    for (std::size_t size = 0; size < png.size(); size += 7) {
        SCOPED_TRACE(size);
        const PngCheck check = CheckPng(png.substr(0, size), PngLimits{});
        EXPECT_FALSE(check.ok);
        EXPECT_FALSE(check.problem.empty());
    }
}

TEST(PngCheck, DimensionsOverTheLimitsAreRefusedFromTheHeader) {
    const PngLimits limits{100, 50};
    EXPECT_TRUE(CheckPng(testing::MakePng(100, 50), limits).ok);
    const PngCheck wide = CheckPng(testing::MakePng(101, 1), limits);
    EXPECT_FALSE(wide.ok);
    EXPECT_NE(wide.problem.find("width"), std::string::npos) << wide.problem;
    EXPECT_FALSE(CheckPng(testing::MakePng(1, 51), limits).ok);
}

TEST(PngCheck, DamagedPixelDataIsRefused) {
    std::string png = testing::MakePng(40, 40);
    const auto idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    png[idat + 10] = static_cast<char>(png[idat + 10] ^ 0xff);
    EXPECT_FALSE(CheckPng(png, PngLimits{}).ok);
}

}  // namespace
}  // namespace server
