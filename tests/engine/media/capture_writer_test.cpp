#include "engine/media/capture_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/picture_decode.h"
#include "engine/media/sample_pictures.h"
#include "tests/harness/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::CaptureWriter;
using engine::Picture;
using ::testing::HasSubstr;

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CaptureWriterTest : public ::testing::Test {
  protected:
    CaptureWriter::ErrorHandler Collect() {
        return [this](const std::string& message) {
            std::lock_guard lock(mutex_);
            errors_.push_back(message);
        };
    }
    std::vector<std::string> Errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

    const engine::test::TempFolder temp_;
    const fs::path dir_ = temp_.Path();
    std::mutex mutex_;
    std::vector<std::string> errors_;
};

TEST_F(CaptureWriterTest, WritesTheCaptureAndLeavesNoTemporaryFile) {
    CaptureWriter writer(Collect());
    const Picture picture = engine::samples::MakeCartoonFrame(90, 160);
    writer.Write(picture, dir_ / "screenshot.png");
    writer.WaitIdle();
    EXPECT_EQ(writer.Pending(), 0u);
    const auto decoded = engine::DecodePicture(ReadFile(dir_ / "screenshot.png"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == picture);
    EXPECT_THAT(FileNames(dir_), ::testing::ElementsAre("screenshot.png"));
    EXPECT_TRUE(Errors().empty());
}

// A reader polls the path as the share routine does. Every time the file is there it must
// decode completely to one of the pictures written, through many replacements in a row, some
// queued back to back and some after the previous one landed; the last capture wins.
TEST_F(CaptureWriterTest, PollingReaderOnlyEverSeesWholeFiles) {
    std::vector<Picture> pictures;
    for (std::uint32_t i = 0; i < 16; ++i) pictures.push_back(engine::samples::MakeNoise(240, 240, i));
    const fs::path target = dir_ / "shared.png";

    std::atomic<bool> stop{false};
    std::atomic<int> wholeReads{0};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            if (!fs::exists(target)) continue;
            const auto decoded = engine::DecodePicture(ReadFile(target));
            if (decoded && std::find(pictures.begin(), pictures.end(), *decoded) != pictures.end()) {
                ++wholeReads;
            } else {
                ++badReads;
            }
        }
    });

    {
        CaptureWriter writer(Collect());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            writer.Write(pictures[i], target);
            if (i % 3 == 0) writer.WaitIdle();
        }
        writer.WaitIdle();
        // Let the reader see the final file at least once before stopping it.
        const int before = wholeReads.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (wholeReads.load() == before && badReads.load() == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }
    stop = true;
    reader.join();

    EXPECT_EQ(badReads.load(), 0);
    EXPECT_GT(wholeReads.load(), 0);
    const auto final = engine::DecodePicture(ReadFile(target));
    ASSERT_TRUE(final.has_value());
    EXPECT_TRUE(*final == pictures.back());
    EXPECT_THAT(FileNames(dir_), ::testing::ElementsAre("shared.png"));
    EXPECT_TRUE(Errors().empty());
}

// Captures for a path still waiting in the queue merge into the newest one, so a burst of
// captures holds one picture per path. The worker is held busy by an error handler that waits,
// which makes the queue's state certain while the burst arrives.
TEST_F(CaptureWriterTest, QueuedCapturesForOnePathMergeIntoTheNewest) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> failures{0};
    CaptureWriter writer([&](const std::string&) {
        ++failures;
        released.wait();
    });
    writer.Write(Picture(2, 2), dir_ / "missing" / "x.png");  // fails, and the handler holds the worker
    while (failures.load() == 0) std::this_thread::yield();

    std::vector<Picture> burst;
    for (std::uint32_t i = 0; i < 5; ++i) {
        burst.push_back(engine::samples::MakeNoise(16, 16, 100 + i));
        writer.Write(burst.back(), dir_ / "burst.png");
    }
    writer.Write(burst.front(), dir_ / "other.png");
    EXPECT_EQ(writer.Pending(), 3u);  // the held job, one merged burst.png, other.png
    release.set_value();
    writer.WaitIdle();

    const auto burstFile = engine::DecodePicture(ReadFile(dir_ / "burst.png"));
    ASSERT_TRUE(burstFile.has_value());
    EXPECT_TRUE(*burstFile == burst.back());
    const auto otherFile = engine::DecodePicture(ReadFile(dir_ / "other.png"));
    ASSERT_TRUE(otherFile.has_value());
    EXPECT_TRUE(*otherFile == burst.front());
    EXPECT_EQ(failures.load(), 1);
}

TEST_F(CaptureWriterTest, DestructorFinishesEveryQueuedCapture) {
    std::vector<Picture> pictures;
    {
        CaptureWriter writer(Collect());
        for (std::uint32_t i = 0; i < 5; ++i) {
            pictures.push_back(engine::samples::MakeNoise(64, 32, i));
            writer.Write(pictures.back(), dir_ / ("capture" + std::to_string(i) + ".png"));
        }
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const auto decoded = engine::DecodePicture(ReadFile(dir_ / ("capture" + std::to_string(i) + ".png")));
        ASSERT_TRUE(decoded.has_value()) << i;
        EXPECT_TRUE(*decoded == pictures[i]) << i;
    }
    EXPECT_TRUE(Errors().empty());
}

// Failures reach the handler with the path and the OS's reason, leave no temporary file
// behind, and do not stop later captures.
TEST_F(CaptureWriterTest, ReportsFailuresWithPathAndReasonAndKeepsWorking) {
    CaptureWriter writer(Collect());
    const Picture picture(4, 4, engine::Pixel{1, 2, 3, 255});
    const fs::path missingFolder = dir_ / "no-such-folder" / "shot.png";
    const fs::path folderInTheWay = dir_ / "taken.png";
    fs::create_directory(folderInTheWay);

    writer.Write(picture, missingFolder);
    writer.Write(picture, folderInTheWay);
    writer.Write(Picture(), dir_ / "empty.png");
    writer.Write(picture, dir_ / "fine.png");
    writer.WaitIdle();

    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_THAT(errors[0], HasSubstr(missingFolder.string()));
    EXPECT_THAT(errors[0], HasSubstr("No such file or directory"));
    EXPECT_THAT(errors[1], HasSubstr(folderInTheWay.string()));
    EXPECT_THAT(errors[1], HasSubstr("Is a directory"));
    EXPECT_THAT(errors[2], HasSubstr("empty.png"));
    EXPECT_TRUE(engine::DecodePicture(ReadFile(dir_ / "fine.png")).has_value());
    EXPECT_THAT(FileNames(dir_), ::testing::ElementsAre("fine.png", "taken.png"));
}

// Where there are no threads (the browser), Write writes each capture itself: the file is whole
// at its path when Write returns, failures are reported the same way, and a capture asked for
// by a Finished callback is written too.
TEST_F(CaptureWriterTest, WithoutAThreadEachCaptureIsWrittenBeforeWriteReturns) {
    CaptureWriter writer(Collect(), /*ownThread=*/false);
    const Picture first = engine::samples::MakeCartoonFrame(90, 160);
    const Picture second = engine::samples::MakeNoise(64, 64, 3);
    std::vector<std::string> told;
    writer.Write(first, dir_ / "shot.png", [&](const std::string& error) {
        told.push_back(error);
        writer.Write(second, dir_ / "again.png", [&](const std::string& e) { told.push_back("again:" + e); });
    });
    EXPECT_EQ(writer.Pending(), 0u);
    EXPECT_EQ(told, (std::vector<std::string>{"", "again:"}));
    const auto decoded = engine::DecodePicture(ReadFile(dir_ / "shot.png"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == first);
    const auto again = engine::DecodePicture(ReadFile(dir_ / "again.png"));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(*again == second);

    writer.Write(first, dir_ / "no-such-folder" / "shot.png");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_THAT(Errors()[0], HasSubstr("No such file or directory"));
    EXPECT_THAT(FileNames(dir_), ::testing::ElementsAre("again.png", "shot.png"));
}

}  // namespace
