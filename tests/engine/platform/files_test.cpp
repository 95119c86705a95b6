/*
 * Checks the file helpers against real files in a fresh temporary folder for each test. The
 * helpers report through a std::error_code, so each test looks at both the result and the code.
 * The line drawn is between an ordinary answer, such as an absent file or a pattern without
 * matches, which leaves the code clear, and a request that could not be carried out, which sets
 * it.
 */
#include "engine/platform/files.h"

#include <gtest/gtest.h>

#include "tests/harness/temp_folder.h"

namespace engine {
namespace {

using test::TempFolder;
using test::WriteTextFile;

TEST(Files, ExistsTellsMissingFromPresentWithoutCallingEitherAnError) {
    TempFolder dir;
    WriteTextFile(dir / "a.png", "x");
    std::error_code ec;
    EXPECT_TRUE(FileExists(dir / "a.png", ec));
    EXPECT_FALSE(ec);
    EXPECT_FALSE(FileExists(dir / "b.png", ec));
    EXPECT_FALSE(ec);
    // A path that runs through a file is just as absent.
    EXPECT_FALSE(FileExists(dir / "a.png" / "c.png", ec));
    EXPECT_FALSE(ec);
}

TEST(Files, DeleteRemovesAFileAndReportsWhatItCannotDelete) {
    TempFolder dir;
    WriteTextFile(dir / "a.png", "x");
    std::filesystem::create_directory(dir / "sub");
    std::error_code ec;

    DeleteFile(dir / "a.png", ec);
    EXPECT_FALSE(ec);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));

    // The same path again: the file is gone by now, and deleting nothing counts as an error here.
    DeleteFile(dir / "a.png", ec);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);

    // The folder is empty, so std::filesystem::remove would have deleted it; DeleteFile has to
    // refuse it by kind.
    DeleteFile(dir / "sub", ec);
    EXPECT_EQ(ec, std::errc::is_a_directory);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
}

TEST(Files, ListMatchesThePatternDirectlyInTheFolderOnly) {
    TempFolder dir;
    for (const char* name : {"b.png", "a.png", "shot one.png", ".hidden.png", "notes.txt", "a.png.bak", "UPPER.PNG"})
        WriteTextFile(dir / name, "x");
    WriteTextFile(dir / "sub" / "deep.png", "x");    // in a sub-folder: not listed
    std::filesystem::create_directory(dir / "folder.png");  // a folder, not a file

    std::error_code ec;
    const auto files = ListFiles(dir.Path(), "*.png", ec);
    ASSERT_FALSE(ec) << ec.message();
    std::vector<std::string> names;
    for (auto& f : files) {
        EXPECT_EQ(f.parent_path(), dir.Path()) << "full paths in the folder itself";
        names.push_back(f.filename().string());
    }
    // The leading dot does not hide a file from the pattern, while a.png.bak and UPPER.PNG fail
    // it: the match runs to the end of the name and minds case. The names were written with b.png
    // first, so the order here is the list's own sorting.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.png", "a.png", "b.png", "shot one.png"}));

    EXPECT_TRUE(ListFiles(dir.Path(), "*.jpg", ec).empty());
    EXPECT_FALSE(ec);
}

TEST(Files, ListingAMissingFolderIsAnErrorNotAnEmptySuccess) {
    TempFolder dir;
    std::error_code ec;
    EXPECT_TRUE(ListFiles(dir / "gone", "*.png", ec).empty());
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace engine
