#pragma once
// The newest posts of the wall (id, picture, like count) as one reader connection last
// read them, kept until the database changes. Every answer of the wall reads the same
// newest posts, so only the viewer's own like flags are looked up per request. SQLite's
// `PRAGMA data_version` tells a connection whether any other connection (the writer, an
// admin command, another server) has committed since it last looked; the kept posts are
// read again only then.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "server/storage.h"

namespace server {

class SqliteConnection;

class SqliteNewestPosts {
  public:
    // Walls asked for with more posts than this are read afresh each time rather than kept
    // (the whole wall, for the administrator and tests).
    static constexpr std::size_t kMostKept = 10'000;

    // The `newest` newest posts, newest first, with the viewer's like flags, all from one
    // snapshot of the database. The page's snapshot is the kept one, the same object for as
    // long as the database has not changed. `connection` is the reader this cache belongs
    // to; a cache is used with one connection only, one request at a time.
    WallPage Read(SqliteConnection& connection, std::optional<UserKey> viewer, std::size_t newest);

  private:
    void Reload(SqliteConnection& connection, std::size_t newest, std::int64_t version);
    // The indexes of the kept posts that the viewer likes, ascending; nothing when the
    // viewer likes so many posts that looking up each kept post is cheaper.
    std::optional<std::vector<std::size_t>> ViewerLikes(SqliteConnection& connection, UserKey viewer) const;

    std::optional<std::int64_t> version_;  // data_version when the posts were read
    std::size_t newest_ = 0;
    std::shared_ptr<const WallSnapshot> snapshot_;
    std::unordered_map<PostId, std::size_t> indexOf_;
};

// The newest posts with the viewer's flags, straight from the tables (no cache), in the
// open transaction of the connection or a statement's own snapshot.
std::vector<WallPostView> ReadNewestPosts(SqliteConnection& connection, std::optional<UserKey> viewer,
                                          std::size_t newest);

}  // namespace server
