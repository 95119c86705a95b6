// PNG validation on pictures made in the test; the refusal cases as uploads are in api_test.
#include <gtest/gtest.h>
#include <time.h>
#include <zlib.h>

#include <chrono>

#include "server/png_check.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

void AppendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// One PNG chunk: length, type, data and the CRC over type and data.
std::string Chunk(std::string_view type, std::string_view data) {
    std::string chunk;
    AppendBigEndian(chunk, static_cast<std::uint32_t>(data.size()));
    chunk += type;
    chunk += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4));
    AppendBigEndian(chunk, static_cast<std::uint32_t>(crc));
    return chunk;
}

// A zTXt chunk whose text inflates to `inflated` bytes of zeros.
std::string CompressedTextChunk(std::size_t inflated) {
    const std::string zeros(inflated, '\0');
    uLongf size = compressBound(static_cast<uLong>(zeros.size()));
    std::string compressed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()),
              static_cast<uLong>(zeros.size()), 9);
    compressed.resize(size);
    return Chunk("zTXt", std::string("Comment\0\0", 9) + compressed);
}

// The picture with `chunks` inserted right after its header chunk (8 + 25 bytes in).
std::string WithChunksAfterHeader(std::string png, const std::string& chunks) {
    png.insert(8 + 25, chunks);
    return png;
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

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

TEST(PngCheck, CompressedTextChunksAreSkippedWithoutInflatingThem) {
    // 200 chunks of 8 MB of text each: inflating them took seconds of CPU and gigabytes;
    // skipped, the check costs what the picture's few pixels cost.
    std::string chunks;
    const std::string bomb = CompressedTextChunk(8u << 20);
    for (int i = 0; i < 200; ++i) chunks += bomb;
    const std::string png = WithChunksAfterHeader(testing::MakePng(16, 16), chunks);
    const double before = ThreadCpuSeconds();
    const PngCheck check = CheckPng(png, PngLimits{});
    const double spent = ThreadCpuSeconds() - before;
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_LT(spent, 2.0) << "CPU seconds spent on a 16x16 picture";
}

TEST(PngCheck, BytesAfterTheEndChunkAreRefused) {
    const std::string png = testing::MakePng(8, 8);
    for (const std::string& tail : {std::string(1, '\0'), std::string("<script>"), Chunk("tEXt", "a\0b")}) {
        SCOPED_TRACE(tail.size());
        const PngCheck check = CheckPng(png + tail, PngLimits{});
        EXPECT_FALSE(check.ok);
        EXPECT_NE(check.problem.find("after its end chunk"), std::string::npos) << check.problem;
    }
}

}  // namespace
}  // namespace server
