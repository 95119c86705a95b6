#pragma once
// The server's settings and the parsing of the values given on the command line.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct ListenAddress {
    std::string host = "127.0.0.1";  // an IPv4 or IPv6 literal
    std::uint16_t port = 8080;       // 0: any free port
    bool ipv6 = false;
};

// "HOST:PORT" with an IPv4 address, "[IPV6]:PORT", or "localhost:PORT" (127.0.0.1).
// Throws std::invalid_argument with a message that shows the expected form.
ListenAddress ParseListenAddress(std::string_view text);

// http://HOST:PORT for the address actually bound (IPv6 in brackets).
std::string DefaultPublicUrl(const ListenAddress& listen, std::uint16_t boundPort);

// An absolute http:// or https:// address; a trailing slash is dropped. Throws
// std::invalid_argument otherwise.
std::string NormalisePublicUrl(std::string_view text);

// $XDG_DATA_HOME/tullo-server, else $HOME/.local/share/tullo-server. `environment`
// reads one variable (nothing when unset). Throws std::invalid_argument when neither is set.
std::filesystem::path DefaultDataDir(
    const std::function<std::optional<std::string>(const char*)>& environment);

struct DatabaseLocation {
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    std::filesystem::path sqliteFile;  // for Kind::Sqlite
    std::string url;                   // as given
};

// Empty: sqlite in the data dir (<data-dir>/tullo.sqlite3). "sqlite:PATH" (relative paths
// are taken from the working directory), "postgresql://..." or "postgres://...".
// Throws std::invalid_argument for anything else.
DatabaseLocation ParseDatabaseUrl(std::string_view url, const std::filesystem::path& dataDir);

// Where the game's web build is looked for when --web-root is not given, in order: the
// installed one (<prefix>/share/tullo/web, beside bin/ where the server is) and the one a
// build in this source tree makes (build/web/site). `executable` is the server's own path.
std::vector<std::filesystem::path> DefaultWebRoots(const std::filesystem::path& executable);

// The SQLite WAL's size past which it is started over under writes (--wal-limit-mib).
inline constexpr std::int64_t kDefaultWalLimitMib = 64;

struct ServerSettings {
    ListenAddress listen;
    std::filesystem::path dataDir;
    std::string publicUrl;  // empty: DefaultPublicUrl of the bound address
    std::string dbUrl;      // empty: sqlite in the data dir
    // The posted pictures. Several servers on one PostgreSQL database share one folder
    // (a shared file system), so each of them serves every picture.
    std::filesystem::path mediaDir;  // empty: <data-dir>/media
    // The body limit is a little above the picture limit, so a picture just over its limit
    // still gets an answer that says so (a body over its limit ends the connection unanswered).
    std::uint64_t maxBodyBytes = 10u << 20;     // 10 MiB
    std::uint64_t maxUploadBytes = 10'000'000;  // 10 MB
    // A larger body is written to a temporary file in the picture folder as it arrives: the
    // memory of a request being received stays about this, however large and slow its body.
    std::uint64_t maxBodyInMemoryBytes = 64u << 10;  // 64 KiB
    std::size_t maxPostsPerMinute = 10;         // per user and server; 0: no limit
    std::chrono::milliseconds requestTimeout{30'000};
    // Until a request's head has arrived (idle keep-alive time included); slow clients
    // holding connections with trickled heads are closed after it.
    std::chrono::milliseconds headerTimeout{5'000};
    // Idle and slow clients each hold one until the request timeout: at 512, 600 idle
    // connections kept a fresh request waiting that long. The server raises its open-file
    // limit to fit (open_file_limit.h).
    std::size_t maxConnections = 4096;
    unsigned threads = 2;
    bool seedDemo = false;
    // Connections one peer address may hold at once (0: no limit): a few hundred players
    // behind one NAT fit, one client cannot take every connection.
    std::size_t maxConnectionsPerAddress = 256;
    // Rates per minute (bursts up to the rate), counted by each server process; 0: no limit.
    // "Per address" counts the client address (an IPv6 client by its /64).
    std::size_t maxNewIdsPerMinute = 30;                     // generateId, per address
    std::size_t maxPostsPerMinutePerAddress = 30;            // addWallPost
    std::size_t maxCouponChecksPerMinute = 10;               // couponValidate, per user
    std::size_t maxCouponChecksPerMinutePerAddress = 60;     // couponValidate
    std::size_t wallPosts = 500;  // getWallPost answers the newest this many
    // Each time the WAL passes it, writes wait a moment while it is started over; capped at
    // a quarter of the database folder's free space.
    std::int64_t walLimitMib = kDefaultWalLimitMib;
    // Reverse proxies whose X-Forwarded-For names the client: addresses and networks,
    // comma-separated (client_address.h). Empty: the connection's peer is the client.
    std::string trustedProxies;
    // The game's web build served at /play/ (--web-root); empty: DefaultWebRoots.
    std::filesystem::path webRoot;
};

}  // namespace server
