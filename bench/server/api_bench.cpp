// What the endpoints cost without HTTP: SQLite, JSON and PNG work per request.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "server/api.h"
#include "server/media_store.h"
#include "server/png_check.h"
#include "server/sqlite_connection.h"
#include "server/sqlite_storage.h"
#include "server/storage_factory.h"
#include "server/user_token.h"

namespace {

using namespace server;

// A temporary folder of its own for each benchmark, deleted with all it holds.
class BenchDir {
  public:
    BenchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tullo-server-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X in place, so it needs a mutable buffer.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~BenchDir() {
        // The overload with an error code does not throw for a failed removal, which would end the
        // program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// Makes an RGBA picture of the given size and returns it encoded as PNG.
std::string Png(std::uint32_t width, std::uint32_t height) {
    std::vector<png_byte> pixels(static_cast<std::size_t>(width) * height * 4);
    // Each byte is three times its row plus its index modulo 7, cut to eight bits. At width 4,
    // byte 20 lies in pixel 5, row 1, and gets 3 + 6 = 9.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<png_byte>((i / 4 / width) * 3 + (i % 7));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only works out the size needed; the second one writes into a string
    // of that size, which is then trimmed to the bytes really written.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

// A complete server backend without HTTP, on an empty folder and with one registered user.
struct Backend {
    Backend()
        : storage(dir.path / "db.sqlite3"), media(dir.path / "media"), api(storage, media, ApiSettings{}) {
        SeedCatalogueOnFirstStart(storage);
        user = Json::parse(api.GenerateId().body)["result"]["user_id"].get<std::string>();
    }
    // Must stay first: storage and media take their paths from it, and it is destroyed last, after
    // both have let go of their files.
    BenchDir dir;
    SqliteStorage storage;
    MediaStore media;
    Api api;
    std::string user;
};

void BM_GetClothes(benchmark::State& state) {
    Backend b;
    for (auto _ : state) benchmark::DoNotOptimize(b.api.GetClothes());
}
BENCHMARK(BM_GetClothes);

void BM_LikeThenUnlike(benchmark::State& state) {
    Backend b;
    const std::string post = std::to_string(
        Json::parse(b.api.AddWallPost(Form{{"user_id", b.user}}, Png(4, 4)).body)["result"]["wall_post_id"]
            .get<PostId>());
    // Both requests name the same user and post, so each iteration ends with the post unliked, as
    // it began.
    const Form like{{"user_id", b.user}, {"wall_post_id", post}, {"like_dislike", "1"}};
    const Form unlike{{"user_id", b.user}, {"wall_post_id", post}, {"like_dislike", "0"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.api.WallPostLikeDislike(like));
        benchmark::DoNotOptimize(b.api.WallPostLikeDislike(unlike));
    }
    // Two requests per iteration, so the rate is per request.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LikeThenUnlike);

// Likes stored as the HTTP front end stores them under load: many in one transaction.
void BM_LikeBatch(benchmark::State& state) {
    Backend b;
    const PostId post =
        Json::parse(b.api.AddWallPost(Form{{"user_id", b.user}}, Png(4, 4)).body)["result"]["wall_post_id"]
            .get<PostId>();
    // Both results are used unchecked, which relies on Backend having just registered this user.
    const UserKey user = *b.storage.FindUser(*UserIdDigest(b.user));
    std::vector<LikeChange> changes;
    // Alternates like and unlike for one user and one post. A batch of 8 or 64 ends with an
    // unlike, so the next batch starts from there; a batch of 1 is a lone like, which from the
    // second iteration on asks for what is already stored.
    for (int i = 0; i < state.range(0); ++i) changes.push_back({user, post, i % 2 == 0});
    for (auto _ : state) benchmark::DoNotOptimize(b.storage.SetLikes(changes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LikeBatch)->Arg(1)->Arg(8)->Arg(64);

void BM_GetWallPost(benchmark::State& state) {
    Backend b;
    const std::string picture = Png(4, 4);
    // The posts are added before the timed loop, so only reading them is measured.
    for (int i = 0; i < state.range(0); ++i) b.api.AddWallPost(Form{{"user_id", b.user}}, picture);
    const Form form{{"user_id", b.user}};
    for (auto _ : state) benchmark::DoNotOptimize(b.api.GetWallPost(form));
}
BENCHMARK(BM_GetWallPost)->Arg(10)->Arg(200);

// The wall as run_server_bench grows it: that many posts, the newest liked by up to 100,000
// users, read by a user of its own with no likes. The answer's cost must not grow with it.
void BM_GetWallPostOfAGrownWall(benchmark::State& state) {
    Backend b;
    {
        // Fills the tables directly through a second connection to the same file; the block closes
        // it before timing starts.
        const auto connection = SqliteConnection::Open(b.dir.path / "db.sqlite3", false, 5000);
        // One transaction for all the rows, so that up to a million inserts need a single commit.
        SqliteTransaction transaction(*connection);
        // The recursive query counts from 1 up to the bound number. For 1,000,000 posts the
        // minimum keeps it at 100,000 users; for 1,000 posts it makes 1,000.
        connection->Query(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
                " INSERT INTO users (token_digest, created_at) SELECT randomblob(32), 0 FROM n")
            .Bind(1, std::min<std::int64_t>(state.range(0), 100'000))
            .Run();
        // Ids and seq both run from 1, so the post with the highest id is the newest. The picture
        // names are 32 hex digits, post 255 ending in ff.png, and no picture files are written for
        // them.
        connection->Query(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
                " INSERT INTO posts (id, owner, picture, created_at, seq, like_count)"
                " SELECT i, 1, printf('%032x.png', i), 0, i, 0 FROM n")
            .Bind(1, state.range(0))
            .Run();
        // The bound id is the number of posts and thus the newest one; user 1 is left out.
        connection->Query("INSERT INTO likes (post_id, user_id) SELECT ?1, id FROM users WHERE id > 1")
            .Bind(1, state.range(0))
            .Run();
        // The posts went in with a count of 0 and the likes were added behind the storage's back,
        // so the stored count is brought into line here.
        connection->Query("UPDATE posts SET like_count = (SELECT COUNT(*) FROM likes WHERE post_id = ?1) WHERE id = ?1")
            .Bind(1, state.range(0))
            .Run();
        // Until this commit the connection that answers the request cannot see the new rows.
        transaction.Commit();
    }
    const Form form{{"user_id", b.user}};
    for (auto _ : state) benchmark::DoNotOptimize(b.api.GetWallPost(form));
}
BENCHMARK(BM_GetWallPostOfAGrownWall)->Arg(1000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_CheckScreenCapturePng(benchmark::State& state) {
    // Encoded once outside the loop, so only the check is timed.
    const std::string png = Png(1080, 1920);
    for (auto _ : state) benchmark::DoNotOptimize(CheckPng(png, PngLimits{}));
    // Counts encoded bytes, not the 1080 * 1920 * 4 = 8,294,400 bytes of pixels behind them.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(png.size()));
}
BENCHMARK(BM_CheckScreenCapturePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
