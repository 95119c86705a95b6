#pragma once
// Helpers of the security tests: a raw HTTP exchange (any bytes in the request line), a
// snapshot of a folder tree, the rows of every table of a test database, and a served
// backend whose data folder sits inside a scratch folder with files around it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "server/api.h"
#include "server/http_server.h"
#include "server/media_store.h"
#include "server/request_log.h"
#include "tests/server/test_support.h"

namespace server::testing {

struct RawAnswer {
    bool answered = false;  // false: closed or timed out without a whole answer
    int status = 0;
    std::string body;
};

// Sends `request` as it is on a new connection to 127.0.0.1:port and reads one answer.
RawAnswer Exchange(std::uint16_t port, const std::string& request,
                   std::chrono::milliseconds wait = std::chrono::seconds(20));

// Percent-encodes every byte but the unreserved ones (as libcurl does).
std::string PercentEncode(std::string_view text);

// Every file and folder under `root` (relative path, then size and a hash of its bytes),
// leaving out the paths that start with `except`.
std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& root,
                                                std::string_view except = {});

// Row counts per table (users, posts, likes, purchases, coupons, catalogue), read with SQL
// straight from the database rather than through the storage, on a connection of its own.
class RowCounter {
  public:
    RowCounter(StorageKind kind, const std::string& url);
    ~RowCounter();
    RowCounter(const RowCounter&) = delete;
    RowCounter& operator=(const RowCounter&) = delete;
    std::map<std::string, std::int64_t> Counts();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A backend served over HTTP on 127.0.0.1, its data in <scratch>/srv/data (database, when
// SQLite, and media/), with bait files elsewhere in the scratch folder.
class ServedBackend {
  public:
    // `adjust` may change the HTTP front end's options before it starts.
    ServedBackend(StorageKind kind, ApiSettings settings,
                  const std::function<void(HttpServerOptions&)>& adjust = {});
    ~ServedBackend();

    std::uint16_t Port() const { return http->Port(); }
    std::string NewUser();  // over HTTP
    std::filesystem::path DataDir() const { return scratch.Path() / "srv" / "data"; }
    // The log so far (a copy of what the server wrote).
    std::string LogText() const { return logText.str(); }
    void Stop() { http->Stop(); }

    TempDir scratch;
    std::string dbUrl;
    StorageKind kind;
    std::unique_ptr<TestDatabase> postgres;  // the PostgreSQL database, when that is the kind
    std::unique_ptr<Storage> storage;
    std::unique_ptr<MediaStore> media;
    std::unique_ptr<Api> api;
    std::ostringstream logText;
    RequestLog log;
    std::unique_ptr<HttpServer> http;
};

}  // namespace server::testing
