#include "server/sqlite_newest_posts.h"

#include <algorithm>

#include "server/sqlite_connection.h"

namespace server {

std::vector<WallPostView> ReadNewestPosts(SqliteConnection& connection, std::optional<UserKey> viewer,
                                          std::size_t newest) {
    // One statement, so the counts and like flags come from one consistent snapshot; the
    // newest by the order index, each like flag one primary-key lookup.
    auto query = connection.Query(
        "SELECT p.id, p.picture, p.like_count,"
        " EXISTS (SELECT 1 FROM likes l WHERE l.post_id = p.id AND l.user_id = ?1)"
        " FROM posts p ORDER BY p.seq DESC LIMIT ?2");
    if (viewer) query.Bind(1, *viewer);
    query.Bind(2, static_cast<std::int64_t>(std::min<std::size_t>(newest, kEveryPost)));
    std::vector<WallPostView> posts;
    while (query.Step())
        posts.push_back({query.Int64(0), query.Text(1), query.Int64(3) != 0, query.Int64(2)});
    return posts;
}

std::vector<WallPostView> SqliteNewestPosts::Read(SqliteConnection& connection, std::optional<UserKey> viewer,
                                                  std::size_t newest) {
    if (newest > kMostKept) return ReadNewestPosts(connection, viewer, newest);
    // The pragma takes the read transaction's snapshot, so the version, the kept posts and
    // the viewer's likes below all belong to it.
    SqliteReadTransaction read(connection);
    std::int64_t version = 0;
    {
        auto query = connection.Query("PRAGMA data_version");
        if (query.Step()) version = query.Int64(0);
    }
    if (version_ != version || newest_ != newest) Reload(connection, newest, version);
    std::vector<WallPostView> posts = posts_;
    if (viewer && !posts.empty() && !MarkViewerLikes(connection, *viewer, posts))
        return ReadNewestPosts(connection, viewer, newest);
    return posts;
}

void SqliteNewestPosts::Reload(SqliteConnection& connection, std::size_t newest, std::int64_t version) {
    version_.reset();  // nothing kept should a read below fail
    posts_.clear();
    indexOf_.clear();
    auto query = connection.Query("SELECT id, picture, like_count FROM posts ORDER BY seq DESC LIMIT ?1");
    query.Bind(1, static_cast<std::int64_t>(newest));
    while (query.Step()) {
        indexOf_.emplace(query.Int64(0), posts_.size());
        posts_.push_back({query.Int64(0), query.Text(1), false, query.Int64(2)});
    }
    newest_ = newest;
    version_ = version;
}

bool SqliteNewestPosts::MarkViewerLikes(SqliteConnection& connection, UserKey viewer,
                                        std::vector<WallPostView>& posts) const {
    // The viewer's likes by the index on likes' user: for most players a handful of rows.
    // Past a few times the number of kept posts, a lookup per kept post costs less.
    const std::size_t most = 4 * posts.size() + 64;
    auto query = connection.Query("SELECT post_id FROM likes WHERE user_id = ?1 LIMIT ?2");
    query.Bind(1, viewer).Bind(2, static_cast<std::int64_t>(most + 1));
    std::size_t rows = 0;
    while (query.Step()) {
        if (++rows > most) return false;
        const auto found = indexOf_.find(query.Int64(0));
        if (found != indexOf_.end()) posts[found->second].likedByViewer = true;
    }
    return true;
}

}  // namespace server
