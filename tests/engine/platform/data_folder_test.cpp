// The data folder of a run is resolved once, at start, to an absolute path: a relative
// --data-dir joined again with the folder by anyone who forms a file path in it would name a
// folder inside itself ("var/game/var/game/screenshot.png").
#include "engine/platform/data_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(DataFolder, AGivenFolderIsResolvedToOneAbsolutePathWithoutDotsOrATrailingSlash) {
    const fs::path here = fs::current_path();
    const struct {
        const char* given;
        fs::path expected;
    } cases[] = {
        {"var/game", here / "var" / "game"},
        {"var/game/", here / "var" / "game"},
        {"./var/x/../game", here / "var" / "game"},
        {"/tmp/tullo-data", "/tmp/tullo-data"},
        {"/tmp/tullo-data/", "/tmp/tullo-data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const fs::path folder = ResolveDataFolder(c.given, "tullo");
        EXPECT_TRUE(folder.is_absolute());
        EXPECT_EQ(folder, c.expected);
        // Taken in the data folder, a file name gives the same path whichever way it is joined.
        EXPECT_EQ(fs::path(folder.string() + "/screenshot.png").lexically_normal(), folder / "screenshot.png");
    }
}

TEST(DataFolder, WithoutAFolderGivenTheDefaultIsUsed) {
    EXPECT_EQ(ResolveDataFolder("", "tullo"), fs::absolute(DefaultDataFolder("tullo")).lexically_normal());
    EXPECT_TRUE(ResolveDataFolder("", "tullo").is_absolute());
}

}  // namespace
}  // namespace engine
