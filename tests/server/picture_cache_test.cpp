// Pictures kept in memory: the file's exact bytes, within a bound on the memory held.
#include <gtest/gtest.h>

#include <fstream>

#include "server/picture_cache.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

std::filesystem::path Write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

TEST(PictureCache, GivesTheFilesBytesAndKeepsNoMoreThanItsBound) {
    const testing::TempDir dir;
    PictureCache cache(400);  // pictures up to 50 bytes are kept
    EXPECT_EQ(cache.Get(dir.Path() / "missing.png"), nullptr);

    const std::string first(40, 'a');
    const auto firstFile = Write(dir.Path() / "first.png", first);
    const auto kept = cache.Get(firstFile);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, first);
    EXPECT_EQ(cache.Get(firstFile), kept) << "read once, then shared";

    for (int i = 0; i < 20; ++i) {
        const std::string bytes(40, static_cast<char>('b' + i));
        const auto got = cache.Get(Write(dir.Path() / (std::to_string(i) + ".png"), bytes));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(*got, bytes);
        EXPECT_LE(cache.HeldBytes(), 400u);
    }
    EXPECT_NE(cache.Get(firstFile), kept) << "the oldest was dropped and is read again";

    const std::string large(51, 'z');
    const auto largeFile = Write(dir.Path() / "large.png", large);
    const std::size_t before = cache.HeldBytes();
    EXPECT_EQ(*cache.Get(largeFile), large);
    EXPECT_EQ(cache.HeldBytes(), before) << "a large picture is served, not kept";
}

TEST(PictureCache, DownloadsOfALargePictureInFlightShareOneCopy) {
    const testing::TempDir dir;
    PictureCache cache(400);
    const auto file = Write(dir.Path() / "large.png", std::string(300, 'z'));
    // Two hundred readers that never read: one copy between them.
    std::vector<std::shared_ptr<const std::string>> readers;
    for (int i = 0; i < 200; ++i) readers.push_back(cache.Get(file));
    for (const auto& reader : readers) EXPECT_EQ(reader, readers.front());
    EXPECT_EQ(readers.front().use_count(), 200);
    // Once every download is done, nothing is held; the next one reads the file again.
    const std::weak_ptr<const std::string> held = readers.front();
    readers.clear();
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(*cache.Get(file), std::string(300, 'z'));
}

}  // namespace
}  // namespace server
