// One copy of the game per data folder: a second lock on a folder is refused with a message that
// names the folder, the process that holds it and what to do; the lock goes with its holder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "engine/platform/data_folder_lock.h"
#include "tests/harness/temp_folder.h"

namespace engine::test {
namespace {

using ::testing::HasSubstr;

TEST(DataFolderLock, ASecondCopyOnTheFolderIsRefusedUntilTheFirstLetsGo) {
    TempFolder folder;
    std::optional<DataFolderLock> first(std::in_place, folder.Path());
    try {
        DataFolderLock second(folder.Path());
        FAIL() << "a second lock on one folder was granted";
    } catch (const DataFolderInUse& e) {
        const std::string message = e.what();
        EXPECT_THAT(message, HasSubstr(folder.Path().string()));
        EXPECT_THAT(message, HasSubstr("another copy of the game (process " + std::to_string(::getpid()) + ")"));
        EXPECT_THAT(message, HasSubstr("--data-dir"));
    }
    // Another folder is another game.
    TempFolder other;
    EXPECT_NO_THROW(DataFolderLock{other.Path()});

    first.reset();
    EXPECT_NO_THROW(DataFolderLock{folder.Path()});
}

TEST(DataFolderLock, AFolderThatCannotHoldTheLockFileSaysSo) {
    TempFolder folder;
    try {
        DataFolderLock lock(folder / "missing");
        FAIL() << "a lock in a missing folder was granted";
    } catch (const DataFolderInUse&) {
        FAIL() << "a missing folder is not in use";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr((folder / "missing" / ".lock").string()));
    }
}

}  // namespace
}  // namespace engine::test
