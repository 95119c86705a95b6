/*
 * Supplies the tests with pictures, readers for files and JSON answers, and databases of either
 * storage kind. TestStorage picks the kind from the environment, TestDatabase sets up a database
 * of that kind, and Backend opens a storage on it and calls the API directly, without HTTP.
 * Answers then pass through Parse, FlagOf and ValueText, which treat quoted and bare values alike.
 * PostgreSQL databases come from one shared cluster, whereas a SQLite file lives in the
 * TestDatabase's own folder, so the TestDatabase has to outlive every storage opened from it.
 */
#include "tests/server/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "server/postgres_storage.h"
#include "server/sqlite_storage.h"
#include "server/storage_factory.h"
#include "tests/server/postgres_cluster.h"

namespace server::testing {

// The pixels depend only on width and height, so equal sizes give equal pictures and a test that
// needs different ones must vary the size. Four bytes per RGBA pixel make 256 bytes of noise for 8
// by 8.
std::string MakePng(std::uint32_t width, std::uint32_t height) {
    std::vector<png_byte> pixels(static_cast<std::size_t>(width) * height * 4);
    // Noise, so the file is about as large as its pixels (size limits are tested with it).
    std::uint32_t state = width * 2654435761u + height;
    for (auto& byte : pixels) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after a few steps,
        // and a repeating pattern would compress well.
        byte = static_cast<png_byte>(state >> 24);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only works out the size needed; the second call does the writing. The
    // 0 before the last argument lets it derive the row length from the width.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("png_image_write_to_memory: ") + image.message);
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("png_image_write_to_memory: ") + image.message);
    }
    // The second call sets size to the bytes really written, so anything beyond them is cut off.
    bytes.resize(size);
    return bytes;
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sorted because directory_iterator promises no order. Subfolders are neither listed nor entered,
// and a missing folder throws.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Text that is not JSON throws, which fails the calling test.
Json Parse(std::string_view body) {
    return Json::parse(body);
}

Json Parse(const Answer& answer) {
    return Parse(answer.body);
}

// Lets a test compare a value without caring whether it was sent as a string or a number: both "1"
// and 1 give 1. Quotes become blanks and the ends are trimmed, so an empty string leaves only
// blanks and returns empty text.
std::string ValueText(const Json& value) {
    std::string text = value.dump();
    std::replace(text.begin(), text.end(), '"', ' ');
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The flag is the value of the object's first member, whatever its key. Anything else gives empty
// text, so a comparison with "1" fails instead of throwing.
std::string FlagOf(const Json& answer) {
    if (!answer.is_object() || answer.empty()) return {};
    return ValueText(answer.begin().value());
}

// Expects the rows that the migration tests insert: post 1 with three likes, post 2 with one,
// newest first. The ASSERT lines leave only this function, not the test that called it.
void ExpectOlderWallAndPurchasesMigrated(Storage& storage, std::int64_t purchaseId) {
    const auto posts = storage.Posts(std::nullopt);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].id, 2);
    EXPECT_EQ(posts[0].likeCount, 1);
    EXPECT_EQ(posts[1].id, 1);
    EXPECT_EQ(posts[1].likeCount, 3);
    EXPECT_EQ(storage.SetLike(3, 2, true), 2);
    // User 3 takes back the same like twice in one batch. Only the first has an effect, so the
    // count goes from 3 to 2 and not to 1.
    EXPECT_EQ(storage.SetLikes(std::vector<LikeChange>{{3, 1, false}, {3, 1, false}}).at(1).count, 2);
    const PostId added = storage.AddPost(1, "c.png", 1);
    EXPECT_EQ(storage.Posts(std::nullopt).at(0).id, added);
    const auto purchases = storage.Purchases();
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_EQ(purchases[0].id, purchaseId);
    EXPECT_EQ(purchases[0].check.coupon, CouponCheck::Unchecked);
}

ApiSettings Backend::DefaultSettings() {
    ApiSettings settings;
    settings.publicUrl = "https://tullo.example.org";
    return settings;
}

void PrintTo(StorageKind, std::ostream* out) {
    // The same for either kind, as StorageKindName: CTest lists the cases before the kind is chosen.
    *out << "storage";
}

// GoogleTest requires unique names within an instantiation, so a constant works only while a suite
// is instantiated with a single kind.
std::string StorageKindName(const ::testing::TestParamInfo<StorageKind>&) {
    return "storage";
}

// Unset and empty both mean SQLite. An unknown value ends the program, so a misspelt name cannot
// pass as a run on the default storage.
StorageKind TestStorage() {
    const char* chosen = std::getenv("TULLO_TEST_STORAGE");
    const std::string kind = chosen == nullptr ? "" : chosen;
    if (kind.empty() || kind == "sqlite") return StorageKind::Sqlite;
    if (kind == "postgres" || kind.starts_with("postgres:")) return StorageKind::Postgres;
    std::cerr << "TULLO_TEST_STORAGE is \"" << kind
              << "\"; use sqlite (the default), postgres, or postgres:DIR for a running test cluster\n";
    std::exit(2);
}

// Skipping here keeps the test body from running, and with it the TestDatabase that would ask the
// cluster for a database.
void StorageTest::SetUp() {
    if (GetParam() == StorageKind::Postgres && PostgresCluster::Skipped()) {
        GTEST_SKIP() << "TULLO_SKIP_POSTGRES=1: PostgreSQL storage not tested";
    }
}

TestDatabase::TestDatabase(StorageKind kind) : kind_(kind) {
    url_ = kind == StorageKind::Postgres ? PostgresCluster::Shared().NewDatabase()
                                         : "sqlite:" + (dir_.Path() / "tullo.sqlite3").string();
}

// Every call reaches the same database, which the reopening tests rely on. The SQLite file name
// must match the one in url_, and connections matters only for PostgreSQL.
std::unique_ptr<Storage> TestDatabase::Open(std::size_t connections) const {
    if (kind_ == StorageKind::Postgres) return std::make_unique<PostgresStorage>(url_, connections);
    return std::make_unique<SqliteStorage>(dir_.Path() / "tullo.sqlite3");
}

std::string TestDatabase::StoredBytes() const {
    if (kind_ == StorageKind::Postgres) return PostgresCluster::Shared().StoredBytes();
    std::string bytes;
    // Reads every file in the folder, not just the database, because recent writes may still be
    // only in the "-wal" file.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        if (entry.is_regular_file()) bytes += ReadFile(entry.path());
    }
    return bytes;
}

// C++ initialises members in the order the class declares them, not in the order of this list, so
// the declaration must keep db before ownedStorage, and storage and media before api.
Backend::Backend(StorageKind kind, ApiSettings settings)
    : db(kind),
      ownedStorage(db.Open()),
      storage(*ownedStorage),
      media(dir.Path() / "media"),
      api(storage, media, std::move(settings)) {
    SeedCatalogueOnFirstStart(storage);
}

std::string Backend::NewUser() {
    const Json answer = Parse(api.GenerateId());
    return answer.at("result").at("user_id").get<std::string>();
}

PostId Backend::Post(const std::string& userId) {
    const Json answer = Parse(api.AddWallPost(Form{{"user_id", userId}}, MakePng(8, 8)));
    // Throws because GoogleTest's ASSERT macros work only in functions that return void.
    if (FlagOf(answer) != "1") throw std::runtime_error("posting a picture failed: " + answer.dump());
    return answer.at("result").at("wall_post_id").get<PostId>();
}

}  // namespace server::testing
