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

WallPage SqliteNewestPosts::Read(SqliteConnection& connection, std::optional<UserKey> viewer, std::size_t newest) {
    if (newest > kMostKept) return PageOf(ReadNewestPosts(connection, viewer, newest));
    // The pragma takes the read transaction's snapshot, so the version, the kept posts and
    // the viewer's likes below all belong to it.
    SqliteReadTransaction read(connection);
    std::int64_t version = 0;
    {
        auto query = connection.Query("PRAGMA data_version");
        if (query.Step()) version = query.Int64(0);
    }
    if (version_ != version || newest_ != newest) Reload(connection, newest, version);
    WallPage page{snapshot_, {}};
    if (!viewer || snapshot_->posts.empty()) return page;
    if (auto liked = ViewerLikes(connection, *viewer)) {
        page.liked = std::move(*liked);
        return page;
    }
    // In the same transaction the same posts come back in the same order; only their flags
    // are taken.
    for (const WallPostView& post : ReadNewestPosts(connection, viewer, newest)) {
        if (post.likedByViewer) page.liked.push_back(indexOf_.at(post.id));
    }
    return page;
}

void SqliteNewestPosts::Reload(SqliteConnection& connection, std::size_t newest, std::int64_t version) {
    version_.reset();  // nothing kept should a read below fail
    snapshot_.reset();
    indexOf_.clear();
    auto snapshot = std::make_shared<WallSnapshot>();
    auto query = connection.Query("SELECT id, picture, like_count FROM posts ORDER BY seq DESC LIMIT ?1");
    query.Bind(1, static_cast<std::int64_t>(newest));
    while (query.Step()) {
        indexOf_.emplace(query.Int64(0), snapshot->posts.size());
        snapshot->posts.push_back({query.Int64(0), query.Text(1), false, query.Int64(2)});
    }
    snapshot_ = std::move(snapshot);
    newest_ = newest;
    version_ = version;
}

std::optional<std::vector<std::size_t>> SqliteNewestPosts::ViewerLikes(SqliteConnection& connection,
                                                                       UserKey viewer) const {
    // The viewer's likes by the index on likes' user: for most players a handful of rows.
    // Past a few times the number of kept posts, a lookup per kept post costs less.
    const std::size_t most = 4 * snapshot_->posts.size() + 64;
    auto query = connection.Query("SELECT post_id FROM likes WHERE user_id = ?1 LIMIT ?2");
    query.Bind(1, viewer).Bind(2, static_cast<std::int64_t>(most + 1));
    std::vector<std::size_t> liked;
    std::size_t rows = 0;
    while (query.Step()) {
        if (++rows > most) return std::nullopt;
        const auto found = indexOf_.find(query.Int64(0));
        if (found != indexOf_.end()) liked.push_back(found->second);
    }
    std::sort(liked.begin(), liked.end());
    return liked;
}

}  // namespace server
