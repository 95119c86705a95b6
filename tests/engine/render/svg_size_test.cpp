// Reading an SVG's size from its attributes, as the rasteriser would measure it.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/render/sdl_handles.h"
#include "engine/render/svg_size.h"

namespace engine::test {
namespace {

TEST(SvgSize, AttributesUnitsAndTheViewBoxFallback) {
    struct Case {
        const char* doc;
        float width, height;
    };
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="150" height="92" viewBox="0 0 300 184"/>)", 150, 92},
        {R"(<svg width='12.5px' height=' 40 '></svg>)", 12.5f, 40},
        {R"(<svg width="72pt" height="1in"/>)", 96, 96},
        {R"(<svg width="25.4mm" height="2.54cm"/>)", 96, 96},
        {R"(<svg width="6pc" height="10"/>)", 96, 10},
        // Missing, zero or a percentage: the viewBox's, commas allowed.
        {R"(<svg viewBox="-309 58 618 219"/>)", 618, 219},
        {R"(<svg width="100%" height="0" viewBox="0,0,40,30"/>)", 40, 30},
        {R"(<svg width="64" viewBox="0 0 40 30"/>)", 64, 30},
        // Comments, a declaration and other elements first; '>' inside a quoted value.
        {R"(<?xml version="1.0"?><!-- <svg width="1" height="1"> --><svgx/>
            <svg data-note="a > b" width="8" height="9"><rect/></svg>)", 8, 9},
    };
    for (const Case& c : cases) {
        const auto size = ReadSvgSize(c.doc);
        ASSERT_TRUE(size) << c.doc;
        EXPECT_FLOAT_EQ(size->width, c.width) << c.doc;
        EXPECT_FLOAT_EQ(size->height, c.height) << c.doc;
    }
}

TEST(SvgSize, UnknownWhenTheAttributesDoNotTell) {
    for (const char* doc : {
             "<html><body>no picture</body></html>",
             R"(<svg><rect width="10" height="10"/></svg>)",           // measured from the drawing
             R"(<svg width="10" height="2em"/>)",                       // relative to a font
             R"(<svg width="-5" height="10"/>)",
             R"(<svg width="10" viewBox="0 0 0 20"/>)",
             R"(<svg width="10" height="10)",                           // cut off
             R"(<svg width=10 height=10/>)",                            // unquoted
         })
        EXPECT_FALSE(ReadSvgSize(doc)) << doc;
}

// Every SVG the game ships: the attributes give the size the rasteriser gives.
TEST(SvgSize, AgreesWithTheRasteriserOnEveryAssetFile) {
    int checked = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(TULLO_TEST_ASSETS_DIR)) {
        if (!e.is_regular_file() || e.path().extension() != ".svg") continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto size = ReadSvgSize(doc);
        ASSERT_TRUE(size) << e.path();
        sdl::Ptr<SDL_RWops> rw(SDL_RWFromConstMem(doc.data(), static_cast<int>(doc.size())));
        sdl::Ptr<SDL_Surface> full(IMG_LoadSVG_RW(rw.get()));
        ASSERT_TRUE(full) << e.path();
        EXPECT_EQ(static_cast<int>(std::ceil(size->width)), full->w) << e.path();
        EXPECT_EQ(static_cast<int>(std::ceil(size->height)), full->h) << e.path();
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace engine::test
