// A process killed at any moment must leave the store as it was after some whole frame. A helper
// process saves frames in a tight loop (one Commit each); the test kills it with SIGKILL at random
// moments, many times over the same file, and after each kill reopens the store and checks that it
// holds every frame up to the last one saved, each whole, and nothing of a later frame.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "engine/store/prefs.h"
#include "tests/engine/store/crash_frames.h"
#include "tests/engine/store/store_test_support.h"
#include "tests/harness/child_process.h"

namespace engine::test {
namespace {

// The writer process: its stdout (one line once the store is open) on a pipe, its errors in a
// file; killed and reaped on destruction if the test gives up on it early.
class Writer {
  public:
    Writer(const fs::path& store, const fs::path& errors) : child_({TULLO_PREFS_CRASH_WRITER, store.string()}, std::nullopt, errors) {}

    // True once the writer has opened the store; false if it ended or stayed silent for 20 s.
    bool WaitReady() { return child_.ReadLine(std::chrono::seconds(20)).has_value(); }

    // Kills the writer; true when it was still running (the kill, not its own end, stopped it).
    bool Kill() { return child_.Stop(SIGKILL) == std::optional<int>(128 + SIGKILL); }

  private:
    ChildProcess child_;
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
    std::string allErrors;
    int rounds = 0;
    // Rounds go on past the time budget while no frame has been saved yet (a loaded machine may
    // be slow to save the first), so the check below has something to check.
    while (rounds < kMaxRounds &&
           (rounds < kMinRounds || lastFrame == 0 || std::chrono::steady_clock::now() < budgetEnd)) {
        SCOPED_TRACE("round " + std::to_string(rounds));
        Writer writer(file, errors);
        if (rounds % 4 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(afterSpawnUs(random)));
        } else {
            ASSERT_TRUE(writer.WaitReady()) << "the writer ended early: " << ReadBytes(errors);
            std::this_thread::sleep_for(std::chrono::microseconds(afterReadyUs(random)));
        }
        ASSERT_TRUE(writer.Kill()) << "the writer ended by itself: " << ReadBytes(errors);
        allErrors += ReadBytes(errors);  // each round's writer starts the file afresh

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
    EXPECT_EQ(allErrors, "");
    RecordProperty("frames_saved", lastFrame);
    RecordProperty("kills", rounds);
}

}  // namespace
}  // namespace engine::test
