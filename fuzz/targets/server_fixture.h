#pragma once
// One backend for a whole fuzzing run: SQLite storage and picture folder in a temporary folder
// (in memory under /dev/shm where there is one), the built-in catalogue, the demo coupons, and
// one known user with one post, so fuzzed forms can name real rows ("@U", "@P", "@C").
#include <filesystem>
#include <string>
#include <string_view>

#include "server/api.h"
#include "server/media_store.h"
#include "server/sqlite_storage.h"

namespace fuzz {

class ServerFixture {
  public:
    ServerFixture();
    ~ServerFixture();
    ServerFixture(const ServerFixture&) = delete;
    ServerFixture& operator=(const ServerFixture&) = delete;

    // A small valid PNG picture.
    static std::string_view TinyPng();

    // "@U", "@P" and "@C" in fuzzed text replaced by the known user id, post id and a real coupon
    // code, "@PNG" by TinyPng().
    std::string Expand(std::string_view text) const;

    server::Api& api() { return api_; }
    server::MediaStore& media() { return media_; }

  private:
    struct Folder {
        Folder();
        ~Folder();
        std::filesystem::path path;
    };
    Folder folder_;
    server::SqliteStorage storage_;
    server::MediaStore media_;
    server::Api api_;
    std::string userId_, postId_;
};

}  // namespace fuzz
