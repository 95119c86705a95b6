#pragma once
// Helpers shared by the server's tests: a temporary folder, PNG pictures made on the fly,
// a complete backend (SQLite storage in a temp folder, picture folder, Api), and reading
// answers the way the game's client reads them.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "server/answer.h"
#include "server/api.h"
#include "server/media_store.h"
#include "server/sqlite_storage.h"

namespace server::testing {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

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

// A whole backend in a temporary folder, with the built-in catalogue seeded.
struct Backend {
    explicit Backend(ApiSettings settings = DefaultSettings());
    static ApiSettings DefaultSettings();

    // A fresh user id from generateId.
    std::string NewUser();
    // Posts a small valid picture as this user and gives the post's id.
    PostId Post(const std::string& userId);

    TempDir dir;
    SqliteStorage storage;
    MediaStore media;
    Api api;
};

}  // namespace server::testing
