// Opening whatever may sit at the store's path: files that are not our store are set aside byte for
// byte and the store starts empty; problems that are not the file's content stop the start-up with
// a clear error instead, so a good file is never set aside.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/store/prefs.h"
#include "tests/engine/store/store_test_support.h"

namespace engine::test {
namespace {

void RunSql(const fs::path& file, const std::string& sql, bool keepWriteAheadLog = false) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    if (keepWriteAheadLog) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::string RandomBytes(std::size_t size) {
    std::mt19937 random(1234);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// A store of ours holding `keys` keys, closed so that everything is in the main file.
void MakeStore(const fs::path& file, int keys) {
    auto store = Prefs::Open(file, {});
    for (int i = 0; i < keys; ++i) store->SetString("KEY" + std::to_string(i), std::string(200, 'v'));
    ASSERT_TRUE(store->Commit());
}

// "prefs.sqlite3.corrupt-YYYYmmdd-HHMMSS", with "-N" when that name was taken.
bool IsAsideName(const std::string& name) {
    const std::string prefix = "prefs.sqlite3.corrupt-";
    if (name.rfind(prefix, 0) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    const auto digits = [&](std::size_t from, std::size_t count) {
        return rest.size() >= from + count && std::all_of(rest.begin() + from, rest.begin() + from + count,
                                                          [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(0, 8) || rest.size() < 15 || rest[8] != '-' || !digits(9, 6)) return false;
    return rest.size() == 15 || (rest[15] == '-' && rest.size() > 16 && digits(16, rest.size() - 16));
}

// The set-aside copies of the store file itself, without the SQLite files moved along with them.
std::vector<fs::path> SetAsideFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const fs::path& p : FilesStartingWith(folder, "prefs.sqlite3.corrupt-")) {
        if (IsAsideName(p.filename().string())) found.push_back(p);
    }
    return found;
}

class PrefsBadFile : public ::testing::Test {
  protected:
    TempFolder folder;
    fs::path file = folder.Path() / "prefs.sqlite3";
    LogLines log;
};

struct BadFile {
    const char* name;
    std::function<void(const fs::path&)> make;
};

TEST_F(PrefsBadFile, IsSetAsideUnchangedAndTheStoreStartsEmpty) {
    const std::vector<BadFile> cases = {
        {"random bytes", [](const fs::path& f) { WriteBytes(f, RandomBytes(4096)); }},
        {"a text file", [](const fs::path& f) { WriteBytes(f, "COINS=300\nmute=1\n"); }},
        {"another program's database",
         [](const fs::path& f) {
             RunSql(f, "CREATE TABLE scores(name TEXT, points INT); INSERT INTO scores VALUES('a', 1)");
         }},
        {"our store from a newer version",
         [](const fs::path& f) {
             MakeStore(f, 1);
             RunSql(f, "PRAGMA user_version = 2");
         }},
        {"our store with a damaged page",
         [](const fs::path& f) {
             MakeStore(f, 300);
             std::string bytes = ReadBytes(f);
             ASSERT_GT(bytes.size(), 8192u);
             bytes.replace(4096, 4096, std::string(4096, '\xa5'));
             WriteBytes(f, bytes);
         }},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.Path());
        fs::create_directories(folder.Path());
        log.lines.clear();
        c.make(file);
        if (HasFatalFailure()) return;
        const std::string original = ReadBytes(file);

        auto store = Prefs::Open(file, log.Sink());
        EXPECT_FALSE(store->HasKey("KEY0"));
        ASSERT_EQ(log.lines.size(), 1u);
        const std::vector<fs::path> aside = SetAsideFiles(folder.Path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(ReadBytes(aside[0]) == original) << "the set-aside file must keep the original bytes";
        EXPECT_NE(log.lines[0].find(file.string()), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(aside[0].string()), std::string::npos) << log.lines[0];

        // The fresh store at the old path works and is accepted at the next start.
        store->SetInt("COINS", 300);
        ASSERT_TRUE(store->Commit());
        store.reset();
        store = Prefs::Open(file, log.Sink());
        EXPECT_EQ(store->GetInt("COINS"), 300);
        EXPECT_EQ(log.lines.size(), 1u);
    }
}

TEST_F(PrefsBadFile, ASecondBadFileNeverOverwritesTheFirstOneSetAside) {
    WriteBytes(file, "first");
    Prefs::Open(file, log.Sink()).reset();
    WriteBytes(file, "second");  // most likely within the same second, so the same timestamp
    Prefs::Open(file, log.Sink()).reset();

    std::vector<std::string> kept;
    for (const fs::path& p : SetAsideFiles(folder.Path())) kept.push_back(ReadBytes(p));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(log.lines.size(), 2u);
}

// A database in write-ahead mode keeps recent writes in "<file>-wal". Setting such a file aside must
// take that log along untouched: folding it into the file, or leaving it next to the fresh store,
// would change or lose what was set aside.
TEST_F(PrefsBadFile, ALeftoverWriteAheadLogIsSetAsideWithItsFile) {
    RunSql(file,
           "PRAGMA journal_mode = WAL; CREATE TABLE scores(name TEXT); INSERT INTO scores VALUES('kept in "
           "the log')",
           /*keepWriteAheadLog=*/true);
    const fs::path wal = file.string() + "-wal";
    ASSERT_TRUE(fs::exists(wal));
    const std::string originalFile = ReadBytes(file);
    const std::string originalWal = ReadBytes(wal);

    auto store = Prefs::Open(file, log.Sink());
    ASSERT_EQ(log.lines.size(), 1u);
    const std::vector<fs::path> aside = SetAsideFiles(folder.Path());
    ASSERT_EQ(aside.size(), 1u);
    const fs::path& asideFile = aside[0];
    EXPECT_TRUE(ReadBytes(asideFile) == originalFile);
    EXPECT_TRUE(ReadBytes(asideFile.string() + "-wal") == originalWal);
    EXPECT_FALSE(store->HasKey("name"));
    store->SetInt("COINS", 1);
    EXPECT_TRUE(store->Commit());
}

TEST_F(PrefsBadFile, AnEmptyFileIsAFreshStoreNotADamagedOne) {
    WriteBytes(file, "");  // what a start killed while creating the file can leave
    auto store = Prefs::Open(file, log.Sink());
    store->SetInt("COINS", 300);
    ASSERT_TRUE(store->Commit());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(FilesStartingWith(folder.Path(), "prefs.sqlite3.corrupt-").empty());
}

TEST_F(PrefsBadFile, MissingFoldersAreCreated) {
    const fs::path nested = folder.Path() / "a" / "b" / "prefs.sqlite3";
    auto store = Prefs::Open(nested, log.Sink());
    store->SetInt("COINS", 300);
    ASSERT_TRUE(store->Commit());
    EXPECT_TRUE(fs::is_regular_file(nested));
}

TEST_F(PrefsBadFile, APathThatCannotHoldAStoreThrowsNamingItAndSetsNothingAside) {
    WriteBytes(folder.Path() / "plain-file", "x");
    fs::create_directories(folder.Path() / "a-folder");
    struct Case {
        fs::path path;
        fs::path named;  // the path the message must name
    };
    const std::vector<Case> cases = {
        {folder.Path() / "plain-file" / "sub" / "prefs.sqlite3", folder.Path() / "plain-file" / "sub"},
        {folder.Path() / "a-folder", folder.Path() / "a-folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            Prefs::Open(c.path, log.Sink());
            ADD_FAILURE() << "expected an error";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("'" + c.named.string() + "'"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_TRUE(fs::is_directory(folder.Path() / "a-folder"));
    EXPECT_EQ(ReadBytes(folder.Path() / "plain-file"), "x");
    EXPECT_TRUE(FilesStartingWith(folder.Path(), "a-folder.corrupt-").empty());
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace engine::test
