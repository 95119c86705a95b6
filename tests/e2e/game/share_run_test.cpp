// Sharing from a run whose data folder was given as a relative --data-dir, as ./run does: the
// capture lands in that folder (not in a copy of it inside itself) and is shared from there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/run_process.h"

namespace game::e2e {
namespace {

namespace fs = std::filesystem;

TEST(ShareRun, ARelativeDataFolderGetsTheCaptureAndItIsSharedFromThere) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("tullo-share-run-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "share.txt") << "frames 2\ncall Test.ShareScreenshotWithText \"Look at my Tullo!\"\nuntil-idle 10\nwait 0.2\n"
                                        "expect log \"share \"\nquit\n";
    // The game is started in `dir` so that "var/game" is relative to it.
    const engine::test::ProcessResult r = engine::test::RunProcess(
        {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\" 2>&1", dir.string(), TULLO_EXE, "--headless", "--data-dir", "var/game",
         "--script", "share.txt", "--base-url", "http://127.0.0.1:9/tullo/api/"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const fs::path shot = fs::canonical(dir) / "var" / "game" / "screenshot.png";
    EXPECT_TRUE(fs::exists(shot)) << r.out;
    EXPECT_FALSE(fs::exists(dir / "var" / "game" / "var")) << "the folder was joined onto itself";
    EXPECT_NE(r.out.find("share " + shot.string() + " image/png"), std::string::npos) << r.out;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace game::e2e
