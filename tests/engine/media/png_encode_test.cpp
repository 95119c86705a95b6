#include "engine/media/png_encode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/media/encoders/png_alternatives.h"
#include "engine/media/picture_decode.h"
#include "engine/media/png_encode_job.h"
#include "engine/media/png_bands.h"
#include "engine/media/png_encoders.h"
#include "engine/media/sample_pictures.h"
#include "tests/engine/media/media_fixtures.h"

namespace {

using engine::EncodePng;
using engine::Picture;
using bench::EncodePngWith;
using bench::PngEncoder;

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The chunk types of a PNG file in order; empty if the structure is broken or a CRC is wrong
// (checked here with zlib, independently of the encoders).
std::vector<std::string> ChunkTypes(const std::vector<std::uint8_t>& png) {
    std::vector<std::string> types;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::size_t length = BigEndian32(&png[at]);
        if (length > png.size() - at - 12) return {};
        const auto crc = static_cast<std::uint32_t>(crc32(0, &png[at + 4], static_cast<uInt>(length + 4)));
        if (crc != BigEndian32(&png[at + 8 + length])) return {};
        types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
        at += 12 + length;
    }
    if (at != png.size()) return {};
    return types;
}

class PngEncodeTest : public ::testing::TestWithParam<PngEncoder> {};

INSTANTIATE_TEST_SUITE_P(AllEncoders, PngEncodeTest, ::testing::ValuesIn(bench::kPngEncoders), [](const auto& info) {
    std::string name(bench::PngEncoderName(info.param));
    std::erase(name, '-');
    return name;
});

// Noise uses every byte value in every channel, alpha included, so any channel swap, row
// offset, premultiplication or lost byte shows up. Both libpng (through DecodePicture) and
// SDL2_image must read back exactly the pixels that went in.
TEST_P(PngEncodeTest, RoundTripsExactlyAtOddSizes) {
    const struct { int width, height; } sizes[] = {{1, 1}, {3, 7}, {7, 3}, {1, 300}, {257, 13}, {300, 300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const Picture picture =
            engine::samples::MakeNoise(size.width, size.height, 7u * size.width + size.height);
        const std::vector<std::uint8_t> png = EncodePngWith(picture, GetParam());
        ASSERT_TRUE(engine::LooksLikePng(png));

        const auto decoded = engine::DecodePicture(png);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(*decoded == picture);
        const auto viaSdl = media_test::ReadWithSdlImage(png);
        ASSERT_TRUE(viaSdl.has_value());
        EXPECT_TRUE(*viaSdl == picture);

        const std::vector<std::string> chunks = ChunkTypes(png);
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front(), "IHDR");
        EXPECT_EQ(chunks.back(), "IEND");
    }
}

TEST_P(PngEncodeTest, EmptyPictureGivesNoFile) {
    EXPECT_TRUE(EncodePngWith(Picture(), GetParam()).empty());
    EXPECT_TRUE(EncodePngWith(Picture(0, 5), GetParam()).empty());
}

// 300x300 noise compresses to more than one IDAT chunk's worth; the chunks must follow each
// other directly and still read back as one stream (checked above for the same picture).
TEST(PngEncodeLibdeflateTest, SplitsLargeStreamsAcrossConsecutiveIdatChunks) {
    const std::vector<std::uint8_t> png =
        EncodePngWith(engine::samples::MakeNoise(300, 300, 1), PngEncoder::Libdeflate);
    const std::vector<std::string> chunks = ChunkTypes(png);
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks.back(), "IEND");
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], "IDAT");
}

// However the rows are shared out between threads, the joined stream decodes to the same
// pixels: bands shorter and longer than the 32 KB window, one row per band, more bands asked
// for than there are rows, and bands large enough that libdeflate splits them into several
// blocks of 64 KB of scanlines (only the last of which may be final). Pictures whose bands end at every bit offset
// come from the varied widths and contents.
TEST(PngEncodeParallelTest, AnyBandCountGivesTheSamePixels) {
    using Encode = std::vector<std::uint8_t> (*)(const Picture&, unsigned);
    const struct { const char* name; Encode encode; } encoders[] = {
        {"zlib-parallel", engine::detail::EncodePngWithZlibParallel},
        {"libdeflate-parallel", engine::detail::EncodePngWithLibdeflateParallel}};
    std::vector<Picture> pictures = {engine::samples::MakeCartoonFrame(160, 90), engine::samples::MakeNoise(33, 40, 4),
                                     engine::samples::MakeCartoonFrame(640, 400)};
    for (int width = 1; width <= 9; ++width) pictures.push_back(engine::samples::MakeCartoonFrame(width * 7, 24));
    for (const auto& encoder : encoders) {
        for (const Picture& picture : pictures) {
            for (unsigned bands : {1u, 2u, 3u, 7u, 8u, 24u, 40u, 90u, 200u}) {
                SCOPED_TRACE(std::string(encoder.name) + " " + std::to_string(picture.Width()) + "x" +
                             std::to_string(picture.Height()) + " in " + std::to_string(bands) + " bands");
                const std::vector<std::uint8_t> png = encoder.encode(picture, bands);
                const auto decoded = engine::DecodePicture(png);
                ASSERT_TRUE(decoded.has_value());
                EXPECT_TRUE(*decoded == picture);
                const auto viaSdl = media_test::ReadWithSdlImage(png);
                ASSERT_TRUE(viaSdl.has_value());
                EXPECT_TRUE(*viaSdl == picture);
            }
        }
    }
}

// The full-size portrait frame the game captures, once per encoder: exact pixels, and the
// encoder the game uses (EncodePng) keeps its promise of files at most 1.3x libpng's default size.
TEST(PngEncodeFrameTest, FullFrameRoundTripsAndFastStaysWithinSizeBudget) {
    const Picture frame = engine::samples::MakeCartoonFrame(1080, 1920);
    std::map<PngEncoder, std::size_t> sizes;
    for (PngEncoder encoder : bench::kPngEncoders) {
        SCOPED_TRACE(std::string(bench::PngEncoderName(encoder)));
        const std::vector<std::uint8_t> png = EncodePngWith(frame, encoder);
        const auto decoded = engine::DecodePicture(png);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(*decoded == frame);
        sizes[encoder] = png.size();
    }
    EXPECT_LE(static_cast<double>(sizes[PngEncoder::LibdeflateParallel]),
              1.3 * static_cast<double>(sizes[PngEncoder::LibpngDefault]));
    // A realistic frame compresses well; raw it is 8 MB.
    EXPECT_LT(sizes[PngEncoder::LibpngDefault], 1'000'000u);
}

}  // namespace

namespace {

// An encoding started early gives the same file EncodePng gives, once, and stands for the very
// capture it was made from: an equal picture taken later is another capture.
TEST(PngEncodeJobTest, EncodesTheSharedPictureOnceAndStandsForThatCaptureOnly) {
    const auto picture = std::make_shared<const Picture>(engine::samples::MakeCartoonFrame(320, 240));
    const std::vector<std::uint8_t> expected = EncodePng(*picture);
    engine::PngEncodeJob job(picture);
    EXPECT_TRUE(job.Encodes(picture));
    EXPECT_FALSE(job.Encodes(std::make_shared<const Picture>(*picture)));
    EXPECT_FALSE(job.Encodes(nullptr));

    const std::vector<std::uint8_t> png = job.Take();
    EXPECT_EQ(png, expected);
    const auto decoded = engine::DecodePicture(png);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == *picture);
    EXPECT_TRUE(job.Take().empty()) << "the file is handed over once";
}

TEST(PngEncodeJobTest, NoOrAnEmptyPictureGivesNoFileAndAJobLeftUntakenKeepsItsPicture) {
    engine::PngEncodeJob none{nullptr};
    EXPECT_TRUE(none.Take().empty());
    engine::PngEncodeJob empty{std::make_shared<const Picture>()};
    EXPECT_TRUE(empty.Take().empty());
    // The caller lets go of the picture and the job while (probably) still encoding: the job
    // holds the picture until its thread is done, and its destructor waits for it.
    auto picture = std::make_shared<const Picture>(engine::samples::MakeCartoonFrame(540, 960));
    auto running = std::make_unique<engine::PngEncodeJob>(picture);
    picture.reset();
    running.reset();
}

}  // namespace
