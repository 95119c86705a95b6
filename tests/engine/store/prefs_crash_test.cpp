// A process killed at any moment must leave the store as it was after some whole frame. A helper
// process saves frames in a tight loop (one Commit each); the test kills it with SIGKILL at random
// moments, many times over the same file, and after each kill reopens the store and checks that it
// holds every frame up to the last one saved, each whole, and nothing of a later frame.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "engine/store/prefs.h"
#include "tests/engine/store/crash_frames.h"
#include "tests/engine/store/store_test_support.h"

extern char** environ;

namespace engine::test {
namespace {

class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// The writer process; killed and reaped on destruction if the test gives up on it early.
class Writer {
  public:
    Writer(const fs::path& store, const fs::path& errors) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        readEnd_ = std::make_unique<UniqueFd>(ends[0]);
        UniqueFd writeEnd(ends[1]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        const std::string program = TULLO_PREFS_CRASH_WRITER;
        const std::string storeArg = store.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(storeArg.c_str()), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Writer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool Started() const { return pid_ > 0; }

    // True once the writer has opened the store; false if it ended or stayed silent for 20 s.
    bool WaitReady() {
        pollfd ready{readEnd_->Get(), POLLIN, 0};
        if (::poll(&ready, 1, 20'000) != 1) return false;
        char line[16];
        return ::read(readEnd_->Get(), line, sizeof line) > 0;
    }

    // Kills the writer and returns its wait status.
    int Kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    std::unique_ptr<UniqueFd> readEnd_;
};

TEST(PrefsCrash, AKilledWriterAlwaysLeavesTheLastSavedFrameWhole) {
    TempFolder folder;
    const fs::path file = folder.Path() / "prefs.sqlite3";
    const fs::path errors = folder.Path() / "writer-errors.txt";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Mostly kills while frames are being saved; every fourth round kills at a random moment of the
    // writer's start-up and Open instead, including the first round, which creates the file.
    std::uniform_int_distribution<int> afterReadyUs(0, 3'000);
    std::uniform_int_distribution<int> afterSpawnUs(0, 30'000);

    constexpr int kMinRounds = 8;
    constexpr int kMaxRounds = 40;
    const auto budgetEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int lastFrame = 0;
    int rounds = 0;
    while (rounds < kMaxRounds && (rounds < kMinRounds || std::chrono::steady_clock::now() < budgetEnd)) {
        SCOPED_TRACE("round " + std::to_string(rounds));
        Writer writer(file, errors);
        ASSERT_TRUE(writer.Started()) << "could not start " << TULLO_PREFS_CRASH_WRITER;
        if (rounds % 4 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(afterSpawnUs(random)));
        } else {
            ASSERT_TRUE(writer.WaitReady()) << "the writer ended early: " << ReadBytes(errors);
            std::this_thread::sleep_for(std::chrono::microseconds(afterReadyUs(random)));
        }
        const int status = writer.Kill();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended by itself: " << ReadBytes(errors);

        LogLines log;
        auto store = Prefs::Open(file, log.Sink());
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
        const std::string problem = CheckFrames(*store);
        ASSERT_EQ(problem, "");
        const int frame = store->GetInt("COINS");
        ASSERT_GE(frame, lastFrame) << "a saved frame was lost";
        lastFrame = frame;
        ++rounds;
    }
    EXPECT_GT(lastFrame, 0) << "no frame was ever saved, so nothing was tested";
    EXPECT_TRUE(FilesStartingWith(folder.Path(), "prefs.sqlite3.corrupt-").empty());
    EXPECT_EQ(ReadBytes(errors), "");
    RecordProperty("frames_saved", lastFrame);
    RecordProperty("kills", rounds);
}

}  // namespace
}  // namespace engine::test
