#pragma once
// Helpers shared by the server's tests: a temporary folder, PNG pictures made on the fly,
// a database of either storage kind, a complete backend (storage, picture folder, Api),
// and reading answers the way the game's client reads them.
//
// The storage and API tests are written once over StorageKind and built once; a run takes
// the kind from TULLO_TEST_STORAGE (TestStorage()): SQLite by default, PostgreSQL with
// "postgres" or "postgres:DIR", in the cluster that CTest starts once for all its cases or, run by hand, in
// one the test binary starts for itself (postgres_cluster.h).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "server/answer.h"
#include "server/api.h"
#include "server/media_store.h"
#include "server/storage.h"
#include "tests/harness/temp_folder.h"

namespace server::testing {

enum class StorageKind { Sqlite, Postgres };

// TULLO_TEST_STORAGE: unset or "sqlite"; "postgres" (a cluster of the run's own) or
// "postgres:DIR" (the running cluster in DIR, postgres_cluster.h). Any other value ends the
// run with a message saying which values there are.
StorageKind TestStorage();

// How gtest shows the parameter: "storage" for either kind (see StorageKindName).
void PrintTo(StorageKind kind, std::ostream* out);
// The same for either kind ("storage"): CTest lists the cases before a run chooses the
// kind, so the names must not depend on it (CTest's own names say the kind).
std::string StorageKindName(const ::testing::TestParamInfo<StorageKind>& info);

// The fixture of the tests written over StorageKind: skips the PostgreSQL runs when
// TULLO_SKIP_POSTGRES=1. A suite is `using Suite = StorageTest;` and
// `INSTANTIATE_TEST_SUITE_P(Storage, Suite, ::testing::Values(TestStorage()), StorageKindName);`.
class StorageTest : public ::testing::TestWithParam<StorageKind> {
  protected:
    void SetUp() override;
};

// A fresh temporary folder, removed at the end of the test.
using TempDir = engine::test::TempFolder;

// A valid RGBA PNG of that size, of noise (so it barely compresses).
std::string MakePng(std::uint32_t width, std::uint32_t height);

std::string ReadFile(const std::filesystem::path& file);
// The regular files in a folder (names only), sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);

// The JSON of an answer, keeping member order.
Json Parse(const Answer& answer);
Json Parse(std::string_view body);
// The client's "value text": the value as JSON writes it, quotes turned into spaces, trimmed.
std::string ValueText(const Json& value);
// The success flag as the client finds it: the first member by position, as value text.
std::string FlagOf(const Json& answer);

// One empty database of one kind for one test: an SQLite file in a temporary folder, or a
// database of its own in the shared test cluster. Open() may be called again to reopen it.
class TestDatabase {
  public:
    explicit TestDatabase(StorageKind kind);
    std::unique_ptr<Storage> Open(std::size_t connections = 8) const;
    // The value for tullo-server --db.
    const std::string& Url() const { return url_; }
    StorageKind Kind() const { return kind_; }
    // Every byte the database keeps on disk (for PostgreSQL after a checkpoint).
    std::string StoredBytes() const;
    const std::filesystem::path& Dir() const { return dir_.Path(); }

  private:
    StorageKind kind_;
    TempDir dir_;
    std::string url_;
};

// After migrating a database of schema version 2 holding users 1 to 3, posts 1 and 2 (liked
// by users 1, 2, 3 and by user 2) and one purchase: the like counts filled in, the ids and
// order kept, liking counted on from there, new posts first, the purchase unchecked.
void ExpectOlderWallAndPurchasesMigrated(Storage& storage, std::int64_t purchaseId);

// A whole backend with the built-in catalogue seeded; pictures in a temporary folder.
struct Backend {
    explicit Backend(StorageKind kind = StorageKind::Sqlite, ApiSettings settings = DefaultSettings());
    explicit Backend(ApiSettings settings) : Backend(StorageKind::Sqlite, std::move(settings)) {}
    static ApiSettings DefaultSettings();

    // A fresh user id from generateId.
    std::string NewUser();
    // Posts a small valid picture as this user and gives the post's id.
    PostId Post(const std::string& userId);

    TestDatabase db;
    TempDir dir;
    std::unique_ptr<Storage> ownedStorage;
    Storage& storage;
    MediaStore media;
    Api api;
};

}  // namespace server::testing
