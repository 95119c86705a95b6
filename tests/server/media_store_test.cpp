// The picture folder: server-chosen names only, whole files only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "server/media_store.h"
#include "tests/server/test_support.h"

namespace server {
namespace {

using testing::TempDir;

TEST(MediaStore, SavedPicturesGetFreshServerNamesAndExactContent) {
    TempDir dir;
    MediaStore media(dir.Path() / "media");
    const std::string first = media.Save("one");
    const std::string second = media.Save("two");
    EXPECT_NE(first, second);
    EXPECT_TRUE(MediaStore::IsPictureName(first));
    EXPECT_EQ(testing::ReadFile(*media.Find(first)), "one");
    auto opened = media.Open(second);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->Size(), 3u);
    const int fd = opened->Release();
    char bytes[8] = {};
    EXPECT_EQ(::read(fd, bytes, sizeof bytes), 3);
    EXPECT_EQ(std::string(bytes), "two");
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // set only for the open
    ::close(fd);
    EXPECT_EQ(testing::FilesIn(media.Folder()),
              (std::vector<std::string>{std::min(first, second), std::max(first, second)}));
    EXPECT_TRUE(media.Remove(first));
    EXPECT_FALSE(media.Remove(first));
    EXPECT_FALSE(media.Find(first).has_value());
    EXPECT_FALSE(media.Open(first).has_value());
}

TEST(MediaStore, OnlyNamesOfTheServersOwnFormAreEverOpened) {
    TempDir dir;
    MediaStore media(dir.Path() / "media");
    std::ofstream(dir.Path() / "secret.png") << "not for clients";
    const std::string good = std::string(32, 'a') + ".png";
    EXPECT_TRUE(MediaStore::IsPictureName(good));
    for (const std::string& name :
         {std::string("../secret.png"), std::string("secret.png"), std::string(32, 'A') + ".png",
          std::string(31, 'a') + ".png", std::string(33, 'a') + ".png", std::string(32, 'a') + ".PNG",
          std::string(32, 'a') + ".png.partial", "../" + good, "/" + good, good + "/",
          std::string(32, 'g') + ".png", std::string(), std::string(".png")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(MediaStore::IsPictureName(name));
        EXPECT_FALSE(media.Find(name).has_value());
        EXPECT_FALSE(media.Open(name).has_value());
        EXPECT_FALSE(media.Remove(name));
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "secret.png"));
}

// A name of the server's form that is not a plain file of the folder is never sent: a folder,
// a link to a file elsewhere, a FIFO (whose open would wait for a writer).
TEST(MediaStore, OnlyPlainFilesAreOpenedForSending) {
    TempDir dir;
    MediaStore media(dir.Path() / "media");
    std::ofstream(dir.Path() / "secret.png") << "not for clients";
    const std::string folder = std::string(32, 'a') + ".png";
    const std::string link = std::string(32, 'b') + ".png";
    const std::string fifo = std::string(32, 'c') + ".png";
    std::filesystem::create_directory(media.Folder() / folder);
    std::filesystem::create_symlink(dir.Path() / "secret.png", media.Folder() / link);
    ASSERT_EQ(::mkfifo((media.Folder() / fifo).c_str(), 0600), 0);
    for (const std::string& name : {folder, link, fifo}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(media.Open(name).has_value());
    }
}

TEST(MediaStore, HalfWrittenFilesOfACrashAreRemovedAtStartUnlessBeingWritten) {
    TempDir dir;
    const auto folder = dir.Path() / "media";
    std::filesystem::create_directories(folder);
    // Left by a process that died a moment ago: young, but nobody holds it.
    const std::string partial = std::string(32, 'b') + ".png.partial";
    std::ofstream(folder / partial) << "half";
    // A large request body's temporary file, where unnamed files are not supported, left
    // between its creation and its removal.
    std::ofstream(folder / "upload-Xy3Zq9.partial") << "body";
    // Another server sharing the folder is writing this one right now (it holds the lock).
    const std::string inProgress = std::string(32, 'c') + ".png.partial";
    std::ofstream(folder / inProgress) << "being written";
    const int writer = ::open((folder / inProgress).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    {
        MediaStore adminView(folder);  // an admin command beside a running server keeps it
        EXPECT_TRUE(std::filesystem::exists(folder / partial));
    }
    {
        MediaStore serverView(folder, true);
        EXPECT_EQ(testing::FilesIn(folder), std::vector<std::string>{inProgress});
        // Saving works beside it, and leaves no partial file of its own.
        const std::string saved = serverView.Save("picture");
        EXPECT_EQ(testing::FilesIn(folder), (std::vector<std::string>{std::min(saved, inProgress),
                                                                        std::max(saved, inProgress)}));
    }
    ::close(writer);
    MediaStore restarted(folder, true);
    EXPECT_EQ(testing::FilesIn(folder).size(), 1u);
}

TEST(MediaStore, AFolderThatCannotBeCreatedIsReportedWithItsPath) {
    TempDir dir;
    std::ofstream(dir.Path() / "file") << "x";
    try {
        MediaStore media(dir.Path() / "file" / "media");
        FAIL() << "created a folder under a file";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("file/media"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace server
