// The wall's pictures as the server takes them and as the game shows them: every post the
// server keeps must decode on the wall, so the two limits are held equal here (the server and
// the game share no code).
#include <gtest/gtest.h>

#include <string>

#include "engine/media/picture.h"
#include "engine/media/png_encode.h"
#include "engine/net/http_client.h"
#include "server/api.h"
#include "server/png_check.h"
#include "server/settings.h"
#include "src/backend/wall_pictures.h"

namespace {

TEST(WallLimitsTest, TheGameShowsEveryPictureTheServerTakesForAPost) {
    const server::ApiSettings api;
    EXPECT_EQ(api.pngLimits.maxWidth, game::kWallPictureMaxSide);
    EXPECT_EQ(api.pngLimits.maxHeight, game::kWallPictureMaxSide);
    EXPECT_EQ(game::WallPictureLimits().maxPixels, std::uint64_t{api.pngLimits.maxWidth} * api.pngLimits.maxHeight);
    // The largest upload the server takes is a download the game does not abandon.
    EXPECT_GE(engine::HttpClientOptions{}.maxBodyBytes, api.maxUploadBytes);
    EXPECT_GE(engine::HttpClientOptions{}.maxBodyBytes, server::ServerSettings{}.maxUploadBytes);
}

// At the largest side both take it; one pixel more and the server refuses it.
TEST(WallLimitsTest, APictureAtTheLargestSideIsTakenAndShown) {
    const server::PngLimits limits = server::ApiSettings{}.pngLimits;
    for (const auto& [width, height] : {std::pair{limits.maxWidth, 4u}, std::pair{3u, limits.maxHeight}}) {
        const auto png = engine::EncodePng(engine::Picture(static_cast<int>(width), static_cast<int>(height), engine::Pixel{9, 99, 199, 255}));
        EXPECT_TRUE(server::CheckPng(std::string(png.begin(), png.end()), limits).ok) << width << "x" << height;
        const auto shown = engine::DecodePictureToFit(png, {364, 364}, game::WallPictureLimits());
        ASSERT_TRUE(shown.has_value()) << width << "x" << height;
        EXPECT_EQ(shown->At(0, 0), (engine::Pixel{9, 99, 199, 255}));
    }
    const auto over = engine::EncodePng(engine::Picture(static_cast<int>(limits.maxWidth) + 1, 4));
    EXPECT_FALSE(server::CheckPng(std::string(over.begin(), over.end()), limits).ok);
}

}  // namespace
