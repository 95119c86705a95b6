// Rasterised art kept across starts: what a second start reads is what the first rasterised,
// and a file that is cut short, damaged or not this document's is never used.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/art_disk_cache.h"
#include "engine/render/svg_rasteriser.h"
#include "tests/harness/temp_folder.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;

const std::string kArt =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30" viewBox="0 0 40 30">)"
    R"(<rect x="2" y="2" width="30" height="20" fill="#c83c3c"/><circle cx="28" cy="18" r="9" fill="#2a6" opacity="0.6"/></svg>)";

// Copies only the w * 4 bytes of real pixels in each row and skips the padding up to pitch, so two
// surfaces with different row padding still compare equal. At width 80 that is 320 bytes a row.
// The raster must have a surface.
std::vector<std::uint8_t> Pixels(const SvgRaster& r) {
    const SDL_Surface* s = r.surface.get();
    std::vector<std::uint8_t> out;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        out.insert(out.end(), row, row + static_cast<std::ptrdiff_t>(s->w) * 4);
    }
    return out;
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The stream is a temporary that is closed at the end of the statement, so the bytes are in the
// file before the next line reads it.
void WriteAll(const fs::path& f, const std::string& bytes) { std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes; }

class ArtDiskCacheTest : public ::testing::Test {
protected:
    ArtDiskCacheTest() : cache(std::make_shared<ArtDiskCache>(folder.Path() / "art")) {}
    // Use is static and its choice outlives the test object, so it is cleared here to keep the
    // next test from rasterising through this folder.
    ~ArtDiskCacheTest() override { ArtDiskCache::Use(nullptr); }

    // Declared before cache, because members are initialised in this order and the cache's path is
    // formed from the folder's.
    TempFolder folder;
    std::shared_ptr<ArtDiskCache> cache;
};

TEST_F(ArtDiskCacheTest, ASecondRasterisationReadsWhatTheFirstKept) {
    const SvgRaster fresh = SvgRasteriser::Rasterise(kArt, 80);  // no cache in use
    ASSERT_TRUE(fresh.surface);
    ArtDiskCache::Use(cache);
    // With a cache in use, Rasterise also stores its result, which is why the file exists right
    // after it.
    const SvgRaster first = SvgRasteriser::Rasterise(kArt, 80);
    const fs::path file = cache->FileFor(kArt, 80);
    ASSERT_TRUE(fs::exists(file));

    SvgRaster kept;
    ASSERT_TRUE(cache->Load(kArt, 80, kept));
    EXPECT_EQ(kept.surface->w, 80);
    // The height follows the document's shape: 40 by 30 at width 80 gives 30 * 80 / 40 = 60.
    EXPECT_EQ(kept.surface->h, 60);
    EXPECT_EQ(kept.surface->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    EXPECT_EQ(kept.opaque, fresh.opaque);
    EXPECT_EQ(Pixels(kept), Pixels(fresh));
    EXPECT_EQ(Pixels(SvgRasteriser::Rasterise(kArt, 80)), Pixels(fresh));

    // Another width or another document is another file.
    SvgRaster other;
    EXPECT_FALSE(cache->Load(kArt, 81, other));
    // The added space draws nothing, yet it misses: art is found by the document's exact text, not
    // by its picture.
    EXPECT_FALSE(cache->Load(kArt + " ", 80, other));
    EXPECT_NE(cache->FileFor(kArt, 81), file);
    EXPECT_NE(cache->FileFor(kArt + " ", 80), file);
}

// Every way a kept file can be wrong: it is not used, it is removed, and the art is rasterised
// again (and kept anew) with the right pixels.
TEST_F(ArtDiskCacheTest, AFileCutShortOrDamagedIsNotUsedAndIsMadeAgain) {
    // Taken before the cache is in use, so the reference pixels cannot come from a kept file.
    const std::vector<std::uint8_t> right = Pixels(SvgRasteriser::Rasterise(kArt, 80));
    ArtDiskCache::Use(cache);
    SvgRasteriser::Rasterise(kArt, 80);
    const fs::path file = cache->FileFor(kArt, 80);
    const std::string good = ReadAll(file);
    // The header cases below change single bytes up to offset 47, which must exist in the file.
    ASSERT_GT(good.size(), 64u);

    // The flips use XOR, so the byte differs whatever it was. The changed pixel leaves the length
    // and the header as they were, so only a check over the content can notice it. The huge height
    // is four bytes of 0x7f, 2139062143 in either byte order; times 320 bytes a row that is far
    // beyond 32 bits, so the size sum must not wrap round to something plausible.
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"empty", [](std::string& s) { s.clear(); }},
        {"cut in the header", [](std::string& s) { s.resize(20); }},
        {"cut in the pixels", [](std::string& s) { s.resize(s.size() - 100); }},
        {"a byte more", [](std::string& s) { s.push_back('x'); }},
        {"a pixel changed", [](std::string& s) { s.at(s.size() / 2) = static_cast<char>(s.at(s.size() / 2) ^ 0x10); }},
        {"another magic", [](std::string& s) { s.at(0) = 'X'; }},
        {"another format version", [](std::string& s) { s.at(8) = static_cast<char>(s.at(8) ^ 1); }},
        {"another document's hash", [](std::string& s) { s.at(16) = static_cast<char>(s.at(16) ^ 1); }},
        {"a huge height", [](std::string& s) { s.replace(44, 4, 4, '\x7f'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the good bytes, so one kind of damage is tried at a time.
        std::string bad = good;
        c.damage(bad);
        WriteAll(file, bad);
        SvgRaster kept;
        EXPECT_FALSE(cache->Load(kArt, 80, kept));
        EXPECT_FALSE(fs::exists(file)) << "a damaged file is removed";
        // Load has just removed the file, so the damage is written again for Rasterise to meet by
        // itself.
        WriteAll(file, bad);
        const SvgRaster again = SvgRasteriser::Rasterise(kArt, 80);
        ASSERT_TRUE(again.surface);
        EXPECT_EQ(Pixels(again), right);
        // Equal byte for byte, so a kept file may not hold anything that changes from one writing
        // to the next, such as a time.
        EXPECT_EQ(ReadAll(file), good) << "kept anew";
    }
}

TEST_F(ArtDiskCacheTest, TheFolderIsKeptToItsBudgetOldestFirst) {
    const fs::path art = folder.Path() / "art";
    fs::create_directories(art);
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 4; ++i) {
        const fs::path f = art / ("old" + std::to_string(i) + ".argb");
        WriteAll(f, std::string(100'000, 'a'));
        // The ages are set to 10, 9, 8 and 7 hours, since files written this close together could
        // carry the same time. old0 is the oldest.
        fs::last_write_time(f, now - std::chrono::hours(10 - i));
    }
    WriteAll(art / "x.argb.tmp-1-1", "left by a crashed writer");
    // Newer than all four old files, yet it is expected to go while old2 and old3 stay, so
    // leftovers are not merely taken in order of age.
    fs::last_write_time(art / "x.argb.tmp-1-1", now - std::chrono::hours(1));
    // The four files take 400,000 bytes. Dropping old0 alone leaves 300,000, still too much;
    // dropping old1 as well leaves 200,000 and 50,000 to spare for the new file.
    const ArtDiskCache small(art, 250'000);
    // This test never calls Use, so the explicit Store is what writes the file and trims the
    // folder.
    small.Store(kArt, 80, SvgRasteriser::Rasterise(kArt, 80));
    EXPECT_FALSE(fs::exists(art / "old0.argb"));
    EXPECT_FALSE(fs::exists(art / "old1.argb"));
    EXPECT_TRUE(fs::exists(art / "old2.argb"));
    EXPECT_TRUE(fs::exists(art / "old3.argb"));
    EXPECT_FALSE(fs::exists(art / "x.argb.tmp-1-1"));
    EXPECT_TRUE(fs::exists(small.FileFor(kArt, 80)));
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The name is kept as a pointer and must outlive the object, as a literal does. The old value
    // is copied, because setenv may invalidate what getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // A variable that was not set is removed again, not left behind as an empty one.
        if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ArtDiskCacheFolder, FollowsXdgCacheHome) {
    const ScopedEnv home("HOME", "/home/player");
    {
        // The inner block ends this value's life before the next one is set, so the two never
        // overlap.
        const ScopedEnv xdg("XDG_CACHE_HOME", "/var/tmp/c");
        EXPECT_EQ(ArtDiskCache::DefaultFolder("tullo"), fs::path("/var/tmp/c/tullo/art"));
    }
    const ScopedEnv xdg("XDG_CACHE_HOME", "relative/c");  // not absolute: ignored, as the XDG rule says
    EXPECT_EQ(ArtDiskCache::DefaultFolder("tullo"), fs::path("/home/player/.cache/tullo/art"));
}

}  // namespace
}  // namespace engine::test
