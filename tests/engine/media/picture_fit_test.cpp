// Pictures decoded to fit a box (the wall's tiles): the size they come out at, what their pixels
// average to, every format and decoding road, and decoding on a worker thread.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/media/area_downscaler.h"
#include "engine/media/picture_decode.h"
#include "engine/media/picture_decode_job.h"
#include "engine/media/png_encode.h"
#include "engine/media/sample_pictures.h"
#include "tests/engine/media/media_fixtures.h"

namespace {

using engine::AreaDownscaler;
using engine::DecodeLimits;
using engine::DecodePictureToFit;
using engine::FitBox;
using engine::Picture;
using engine::PictureSize;
using engine::Pixel;
using media_test::JpegScans;
using media_test::PngLayout;
using Bytes = std::vector<std::uint8_t>;

constexpr Pixel kColours[] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {50, 70, 210, 255}, {240, 230, 220, 255}};

// Four flat quadrants, each its own colour.
Picture Quadrants(int width, int height) {
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.Set(x, y, kColours[(x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2)]);
    return picture;
}

int MaxChannelDifference(Pixel a, Pixel b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// The pixel in the middle of each quadrant of `p` is that quadrant's colour, within `tolerance`.
void ExpectQuadrants(const Picture& p, int tolerance) {
    const int xs[] = {p.Width() / 4, p.Width() * 3 / 4};
    const int ys[] = {p.Height() / 4, p.Height() * 3 / 4};
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx)
            EXPECT_LE(MaxChannelDifference(p.At(xs[qx], ys[qy]), kColours[qx + 2 * qy]), tolerance)
                << "quadrant " << qx + 2 * qy << " at " << xs[qx] << "," << ys[qy];
}

Picture Shrink(const Picture& source, int width, int height) {
    AreaDownscaler shrink(source.Width(), source.Height(), width, height);
    for (int y = 0; y < source.Height(); ++y) shrink.AddRow(source.Row(y).data());
    return std::move(shrink).Finish();
}

TEST(PictureFitTest, FitsInsideTheBoxKeepingProportionsAndNeverEnlarges) {
    const struct {
        int width, height;
        FitBox box;
        PictureSize expected;
    } cases[] = {
        {4096, 4096, {364, 364}, {364, 364}},
        {4096, 2048, {364, 364}, {364, 182}},
        {1000, 3000, {364, 364}, {121, 364}},
        {120, 90, {364, 364}, {120, 90}},     // smaller than the box: as it is
        {500, 80, {100, 400}, {100, 16}},     // the tighter side decides
        {1, 10000, {364, 364}, {1, 364}},     // never thinner than a pixel
        {4096, 4096, {0, 0}, {4096, 4096}},   // no box: its own size
        {640, 480, {-5, 100}, {640, 480}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::FitInside(c.width, c.height, c.box), c.expected) << c.width << "x" << c.height;
}

TEST(PictureFitTest, AveragesTheAreaEachOutputPixelCovers) {
    const struct {
        const char* name;
        std::vector<Pixel> row;
        std::vector<Pixel> expected;
    } cases[] = {
        {"black and white", {{0, 0, 0, 255}, {255, 255, 255, 255}}, {{128, 128, 128, 255}}},
        // A transparent pixel's colour does not bleed in: red at half coverage.
        {"red beside transparent blue", {{255, 0, 0, 255}, {0, 0, 255, 0}}, {{255, 0, 0, 128}}},
        {"nothing but transparency", {{10, 20, 30, 0}, {40, 50, 60, 0}}, {{0, 0, 0, 0}}},
        // Three to two: the middle pixel is shared, a third to each side.
        {"three to two", {{0, 0, 0, 255}, {90, 90, 90, 255}, {180, 180, 180, 255}}, {{30, 30, 30, 255}, {150, 150, 150, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = static_cast<int>(c.row.size());
        Picture source(w, 2);  // two equal rows: the vertical average is the row
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < w; ++x) source.Set(x, y, c.row[static_cast<std::size_t>(x)]);
        const Picture out = Shrink(source, static_cast<int>(c.expected.size()), 1);
        for (int x = 0; x < out.Width(); ++x) EXPECT_LE(MaxChannelDifference(out.At(x, 0), c.expected[static_cast<std::size_t>(x)]), 1) << x;
    }
    EXPECT_THROW(AreaDownscaler(10, 10, 11, 5), std::invalid_argument);
    EXPECT_THROW(AreaDownscaler(10, 10, 0, 5), std::invalid_argument);
}

// Every road: a plain PNG shrunk row by row, an interlaced one from its first pass (box within
// an eighth of the picture) or decoded whole and shrunk (box larger than that), a JPEG at
// libjpeg's 1/8 exactly or at 1/4 and then shrunk, and a picture as small as the box.
TEST(PictureFitTest, DecodesEveryFormatToFitTheBox) {
    const Picture source = Quadrants(512, 384);
    const Bytes plain = media_test::WritePng(source, {PNG_COLOR_TYPE_RGB, 8, false});
    const Bytes interlaced = media_test::WritePng(source, {PNG_COLOR_TYPE_RGB_ALPHA, 8, true});
    const Bytes palette = media_test::WritePng(source, {PNG_COLOR_TYPE_PALETTE, 8, true});
    const Bytes deep = media_test::WritePng(source, {PNG_COLOR_TYPE_RGB, 16, true});
    const Bytes baseline = media_test::WriteJpeg(source, 92, JpegScans::Baseline, false);
    const Bytes progressive = media_test::WriteJpeg(source, 92, JpegScans::Progressive, false);
    const struct {
        const char* name;
        const Bytes* file;
        FitBox box;
        PictureSize expected;
        int tolerance;
    } cases[] = {
        {"plain png", &plain, {64, 64}, {64, 48}, 1},
        {"plain png, odd box", &plain, {301, 500}, {301, 226}, 1},
        {"interlaced png, first pass", &interlaced, {64, 64}, {64, 48}, 1},
        {"interlaced png, whole", &interlaced, {100, 100}, {100, 75}, 1},
        {"palette interlaced, first pass", &palette, {20, 20}, {20, 15}, 1},
        {"16-bit interlaced", &deep, {64, 64}, {64, 48}, 1},
        {"jpeg at 1/8", &baseline, {64, 64}, {64, 48}, 12},
        {"jpeg at 1/4, shrunk", &baseline, {100, 100}, {100, 75}, 12},
        {"progressive jpeg", &progressive, {50, 50}, {50, 38}, 12},
        {"png the box's size", &plain, {512, 384}, {512, 384}, 0},
        {"jpeg larger than the box", &baseline, {1000, 1000}, {512, 384}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file->empty());
        const auto picture = DecodePictureToFit(*c.file, c.box);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ((PictureSize{picture->Width(), picture->Height()}), c.expected);
        ExpectQuadrants(*picture, c.tolerance);
    }
}

// Shrinking reads the whole file all the same: a cut-off download is refused on every road.
TEST(PictureFitTest, RefusesTruncatedFilesWhenFitting) {
    const Picture source = engine::samples::MakeNoise(40, 32, 3);
    const Bytes files[] = {
        engine::EncodePng(source),
        media_test::WritePng(source, {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}),
        media_test::WriteJpeg(source, 80, JpegScans::Progressive, false),
    };
    for (const Bytes& file : files) {
        ASSERT_TRUE(DecodePictureToFit(file, {4, 4}).has_value());
        for (std::size_t length = 0; length < file.size(); length += 7)
            EXPECT_FALSE(DecodePictureToFit(std::span(file).first(length), {4, 4}).has_value()) << length << " of " << file.size();
    }
}

TEST(PictureFitTest, LimitsAndStoppingHoldWhenFitting) {
    const Bytes png = engine::EncodePng(Quadrants(64, 48));
    const Bytes jpeg = media_test::WriteJpeg(Quadrants(64, 48), 90, JpegScans::Baseline, false);
    const std::atomic<bool> stop{true};
    for (const Bytes* file : {&png, &jpeg}) {
        EXPECT_FALSE(DecodePictureToFit(*file, {8, 8}, DecodeLimits{3071}).has_value());
        EXPECT_TRUE(DecodePictureToFit(*file, {8, 8}, DecodeLimits{3072}).has_value());
        EXPECT_FALSE(DecodePictureToFit(*file, {8, 8}, {}, &stop).has_value());
    }
}

TEST(PictureFitTest, DecodesOnAWorkerThreadAndCountsUntilTaken) {
    auto bytes = std::make_shared<const Bytes>(engine::EncodePng(Quadrants(800, 600)));
    engine::PictureDecoding decoding;
    auto job = decoding.Start(*bytes, bytes, {80, 80});
    EXPECT_EQ(decoding.Pending(), 1u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!job->Done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(job->Done());
    EXPECT_EQ(decoding.Decoding(), 0u);
    EXPECT_EQ(decoding.Pending(), 1u) << "done, but not handed over yet";
    const auto picture = job->Take();
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->Width(), 80);
    ExpectQuadrants(*picture, 1);
    EXPECT_EQ(decoding.Pending(), 0u);
    EXPECT_FALSE(job->Take().has_value()) << "taken once";

    // Dropped while decoding: stops, and no longer counts. The job keeps the bytes alive itself.
    auto big = std::make_shared<const Bytes>(engine::EncodePng(engine::samples::MakeCartoonFrame(2048, 2048)));
    auto dropped = decoding.Start(*big, big, {100, 100});
    big.reset();
    EXPECT_EQ(decoding.Pending(), 1u);
    dropped.reset();
    EXPECT_EQ(decoding.Pending(), 0u);

    // Many at once take turns, and every one comes out.
    std::vector<std::shared_ptr<engine::PictureDecodeJob>> jobs;
    for (int i = 0; i < 3 * engine::PictureDecoding::kSlots; ++i) jobs.push_back(decoding.Start(*bytes, bytes, {40, 40}));
    for (auto& j : jobs) {
        const auto p = j->Take();
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->Width(), 40);
    }
    EXPECT_EQ(decoding.Pending(), 0u);

    // Bytes that are no picture: done, and nothing to take.
    auto junk = std::make_shared<const Bytes>(Bytes{1, 2, 3});
    engine::PictureDecodeJob failed(*junk, junk, {8, 8});
    EXPECT_FALSE(failed.Take().has_value());
}

}  // namespace
