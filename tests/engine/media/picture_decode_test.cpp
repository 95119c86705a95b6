#include "engine/media/picture_decode.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/media/png_encode.h"
#include "engine/media/sample_pictures.h"
#include "tests/engine/media/media_fixtures.h"

namespace {

using engine::DecodeLimits;
using engine::DecodePicture;
using engine::Picture;
using engine::Pixel;
using media_test::JpegScans;
using media_test::PngLayout;

using Bytes = std::vector<std::uint8_t>;

void PutBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
}

// A PNG whose header claims another size, with the header's CRC fixed so only the size is off.
Bytes WithPngSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    PutBigEndian(png, 16, width, 4);
    PutBigEndian(png, 20, height, 4);
    const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
    PutBigEndian(png, 29, crc, 4);
    return png;
}

// A JPEG whose start-of-frame marker claims another size.
Bytes WithJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            PutBigEndian(jpeg, i + 5, height, 2);
            PutBigEndian(jpeg, i + 7, width, 2);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no start-of-frame marker";
    return jpeg;
}

// Four flat quadrants: JPEG keeps flat areas close to their colour away from the edges.
Picture MakeQuadrants(int width, int height) {
    Picture picture(width, height);
    const Pixel colours[] = {
        {220, 40, 40, 255}, {40, 200, 60, 255}, {50, 70, 210, 255}, {240, 230, 220, 255}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.Set(x, y, colours[(x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2)]);
    }
    return picture;
}

int MaxChannelDifference(Pixel a, Pixel b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// ---- PNG ----

struct LayoutCase {
    const char* name;
    PngLayout layout;
    bool grey;
    bool alpha;
};

// Every colour type and bit depth a PNG can carry (sub-byte grey depths aside), plain and
// interlaced, must arrive as the same 8-bit RGBA pixels.
TEST(PictureDecodeTest, DecodesEveryPngLayoutToTheSameRgba) {
    const LayoutCase cases[] = {
        {"grey 8", {PNG_COLOR_TYPE_GRAY, 8, false}, true, false},
        {"grey 16", {PNG_COLOR_TYPE_GRAY, 16, false}, true, false},
        {"grey+alpha 8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}, true, true},
        {"grey+alpha 16", {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false}, true, true},
        {"rgb 8", {PNG_COLOR_TYPE_RGB, 8, false}, false, false},
        {"rgb 16", {PNG_COLOR_TYPE_RGB, 16, false}, false, false},
        {"rgba 8", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false}, false, true},
        {"rgba 16", {PNG_COLOR_TYPE_RGB_ALPHA, 16, false}, false, true},
        {"palette with transparency", {PNG_COLOR_TYPE_PALETTE, 8, false}, false, true},
        {"rgba 8 interlaced", {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}, false, true},
        {"palette interlaced", {PNG_COLOR_TYPE_PALETTE, 8, true}, false, true},
        {"grey 16 interlaced", {PNG_COLOR_TYPE_GRAY, 16, true}, true, false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture expected = media_test::MakeSwatches(13, 9);
        if (c.grey) expected = media_test::Greyed(std::move(expected));
        if (!c.alpha) expected = media_test::Opaque(std::move(expected));
        const Bytes png = media_test::WritePng(expected, c.layout);
        ASSERT_FALSE(png.empty());
        const auto decoded = DecodePicture(png);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(*decoded == expected);
    }
}

// ---- JPEG ----

TEST(PictureDecodeTest, DecodesColourAndGreyJpegsAtTheirOwnSize) {
    const struct {
        const char* name;
        JpegScans scans;
        bool grey;
    } cases[] = {{"baseline colour", JpegScans::Baseline, false},
                 {"progressive colour", JpegScans::Progressive, false},
                 {"baseline grey", JpegScans::Baseline, true},
                 {"progressive grey", JpegScans::Progressive, true}};
    const Picture source = MakeQuadrants(61, 35);  // not a multiple of the 8x8 or 16x16 blocks
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = media_test::WriteJpeg(source, 95, c.scans, c.grey);
        ASSERT_TRUE(engine::LooksLikeJpeg(jpeg));
        const auto decoded = DecodePicture(jpeg);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->Width(), 61);
        ASSERT_EQ(decoded->Height(), 35);
        // Quadrant centres keep their colour (grey: the red channel that was stored).
        for (const auto& [x, y] : {std::pair{10, 8}, {50, 8}, {10, 28}, {50, 28}}) {
            Pixel want = source.At(x, y);
            if (c.grey) want.g = want.b = want.r;
            EXPECT_LE(MaxChannelDifference(decoded->At(x, y), want), 6) << "at " << x << "," << y;
        }
        for (int y = 0; y < decoded->Height(); ++y) {
            for (int x = 0; x < decoded->Width(); ++x) ASSERT_EQ(decoded->At(x, y).a, 255);
        }
    }
}

// A progressive file can carry hundreds of scans, each a full pass over the picture; such a
// file is refused, while the same picture with an ordinary scan script decodes.
TEST(PictureDecodeTest, RefusesJpegWithExcessiveScans) {
    const Picture source = MakeQuadrants(32, 32);
    const Bytes excessive = media_test::WriteJpeg(source, 90, JpegScans::Excessive, false);
    ASSERT_FALSE(excessive.empty());
    EXPECT_FALSE(DecodePicture(excessive).has_value());
    EXPECT_TRUE(DecodePicture(media_test::WriteJpeg(source, 90, JpegScans::Progressive, false)).has_value());
    // Grey files need fewer scans for the same script; 127 is within the limit.
    EXPECT_TRUE(DecodePicture(media_test::WriteJpeg(source, 90, JpegScans::Excessive, true)).has_value());
}

// ---- What is not a whole picture ----

TEST(PictureDecodeTest, RejectsBytesThatAreNotAPicture) {
    std::mt19937 random(5);
    Bytes noise(4096);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    Bytes pngHeadNoise = noise;
    std::copy_n(engine::EncodePng(Picture(1, 1)).begin(), 8, pngHeadNoise.begin());
    Bytes jpegHeadNoise = noise;
    jpegHeadNoise[0] = 0xFF;
    jpegHeadNoise[1] = 0xD8;
    jpegHeadNoise[2] = 0xFF;
    const std::string gif = "GIF89a\x01\x00\x01\x00\x80\x00\x00";
    Bytes corruptIdat = engine::EncodePng(engine::samples::MakeNoise(8, 8, 3));
    corruptIdat[50] ^= 0x40;  // inside the IDAT data: the chunk's CRC no longer matches

    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"random bytes", noise},
        {"PNG signature then noise", pngHeadNoise},
        {"JPEG marker then noise", jpegHeadNoise},
        {"GIF", Bytes(gif.begin(), gif.end())},
        {"PNG with a corrupt IDAT", corruptIdat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodePicture(c.bytes).has_value());
    }
}

// Every prefix of a valid file, from nothing up to one byte short, is refused: a cut-off
// download must never come out as a picture with a grey or missing part.
TEST(PictureDecodeTest, RejectsEveryTruncationOfPngAndJpeg) {
    const Picture source = engine::samples::MakeNoise(12, 10, 9);
    const struct {
        const char* name;
        Bytes bytes;
    } files[] = {
        {"png", engine::EncodePng(source)},
        {"baseline jpeg", media_test::WriteJpeg(source, 80, JpegScans::Baseline, false)},
        {"progressive jpeg", media_test::WriteJpeg(source, 80, JpegScans::Progressive, false)},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        ASSERT_TRUE(DecodePicture(file.bytes).has_value());
        for (std::size_t length = 0; length < file.bytes.size(); ++length) {
            const std::span<const std::uint8_t> prefix(file.bytes.data(), length);
            EXPECT_FALSE(DecodePicture(prefix).has_value()) << "prefix of " << length << " bytes";
        }
    }
}

// The limit is checked against the header: a valid file one pixel over the limit is refused,
// and files declaring enormous sizes in a few bytes are refused without trying to allocate them.
TEST(PictureDecodeTest, RefusesPicturesOverTheLimitBeforeAllocating) {
    const Picture source = MakeQuadrants(64, 48);  // 3072 pixels
    const Bytes png = engine::EncodePng(source);
    const Bytes jpeg = media_test::WriteJpeg(source, 90, JpegScans::Baseline, false);
    for (const Bytes* file : {&png, &jpeg}) {
        EXPECT_FALSE(DecodePicture(*file, DecodeLimits{3071}).has_value());
        EXPECT_TRUE(DecodePicture(*file, DecodeLimits{3072}).has_value());
    }
    // Over the default limit of 4096 x 4096; allocating these would take 100 MB to 4 TB.
    EXPECT_FALSE(DecodePicture(WithPngSize(png, 5000, 5000)).has_value());
    EXPECT_FALSE(DecodePicture(WithPngSize(png, 1'000'000, 1'000'000)).has_value());
    EXPECT_FALSE(DecodePicture(WithPngSize(png, 0, 10)).has_value());
    EXPECT_FALSE(DecodePicture(WithJpegSize(jpeg, 65000, 65000)).has_value());
    EXPECT_FALSE(DecodePicture(WithJpegSize(jpeg, 4097, 4096)).has_value());
}

TEST(PictureDecodeTest, RecognisesFormatsBySignature) {
    const Bytes png = engine::EncodePng(Picture(2, 2));
    EXPECT_TRUE(engine::LooksLikePng(png));
    EXPECT_FALSE(engine::LooksLikePng(std::span(png).first(7)));
    EXPECT_FALSE(engine::LooksLikePng(media_test::WriteJpeg(Picture(8, 8), 90, JpegScans::Baseline, false)));
    EXPECT_FALSE(engine::LooksLikeJpeg(png));
}

}  // namespace
