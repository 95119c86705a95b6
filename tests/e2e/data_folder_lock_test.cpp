// Two copies of the game on one data folder: the second refuses to start, saying which folder is
// in use and what to do, and leaves the first one's saved game alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/harness/run_process.h"

namespace {

namespace fs = std::filesystem;
using engine::test::ProcessResult;
using engine::test::RunProcess;
using ::testing::HasSubstr;

const char* kScene = R"({ "name": "game", "objects": [ { "name": "Main" } ] })";

TEST(TulloDataFolder, ASecondCopyOnTheSameFolderRefusesToStartAndSaysWhy) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("tullo-lock-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string scene = (dir / "game.json").string();
    const std::string script = (dir / "s.txt").string();
    std::ofstream(scene) << kScene;
    std::ofstream(script) << "frames 2\nquit\n";
    const std::string data = (dir / "data").string();

    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        execl(TULLO_EXE, TULLO_EXE, "--headless", "--scene", scene.c_str(), "--data-dir", data.c_str(), nullptr);
        _exit(127);
    }
    // Once the store file exists the first copy holds the folder.
    for (int i = 0; i < 500 && !fs::exists(fs::path(data) / "prefs.sqlite3"); ++i) usleep(10000);

    const ProcessResult second = RunProcess({TULLO_EXE, "--headless", "--scene", scene, "--data-dir", data, "--script", script});
    EXPECT_EQ(second.status, 2);
    EXPECT_THAT(second.err, HasSubstr("the data folder " + data + " is in use by another copy of the game (process " +
                                      std::to_string(first) + ")"));
    EXPECT_THAT(second.err, HasSubstr("--data-dir"));

    kill(first, SIGTERM);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first copy did not end cleanly";

    // With the first copy gone the folder is free again.
    const ProcessResult third = RunProcess({TULLO_EXE, "--headless", "--scene", scene, "--data-dir", data, "--script", script});
    EXPECT_EQ(third.status, 0) << third.err;
    fs::remove_all(dir);
}

}  // namespace
