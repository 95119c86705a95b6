/*
 * Runs a real server inside the test process and looks at it from outside: over sockets, through
 * the file system and with SQL. ServedBackend builds storage, media, API and HTTP server in that
 * order on a scratch folder. Tests then send raw bytes with Exchange, which loops over poll, recv
 * and send until ParseAnswer finds a whole answer, the connection fails or the deadline passes.
 * TreeSnapshot and RowCounter give maps that a test can take before and after a request and
 * compare.
 */
#include "tests/server/security_support.h"

#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <pqxx/pqxx>
#include <stdexcept>

#include "server/storage_factory.h"

namespace server::testing {

namespace {

constexpr const char* kTables[] = {"users", "posts", "likes", "purchases", "coupons", "catalogue"};

// Closes the descriptor on every way out of Exchange. Copying is off because two owners would
// close the same number twice. If socket() fails, fd_ is -1, connect() fails too and Exchange
// returns an unanswered result.
class Socket {
  public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Fd() const { return fd_; }

  private:
    int fd_;
};

// True means poll reported something, perhaps an error or hangup rather than `events`, so the
// caller has to look for itself. The time left is worked out anew on each pass, so a signal
// (EINTR) doesn't extend the wait.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Status and body of a whole answer at the start of `bytes`, if it is all there.
bool ParseAnswer(const std::string& bytes, RawAnswer& answer) {
    const auto headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos || !bytes.starts_with("HTTP/1.")) return false;
    const auto space = bytes.find(' ');
    // In "HTTP/1.1 429 ..." the space is at 8, so the code is the three characters from 9. The
    // status is set before the body is complete; only `answered` tells that the answer is whole.
    answer.status = std::stoi(bytes.substr(space + 1, 3));
    std::string head = bytes.substr(0, headEnd);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto length = head.find("\r\ncontent-length:");
    if (length == std::string::npos) return false;
    // 17 is the length of "\r\ncontent-length:"; std::stoul skips the blank after it and stops at
    // the line's end. An answer without this header never counts as whole.
    const std::size_t size = std::stoul(head.substr(length + 17));
    if (bytes.size() < headEnd + 4 + size) return false;
    answer.body = bytes.substr(headEnd + 4, size);
    answer.answered = true;
    return true;
}

}  // namespace

RawAnswer Exchange(std::uint16_t port, const std::string& request, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    RawAnswer answer;
    Socket socket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return answer;
    std::string received;
    std::size_t sent = 0;
    char buffer[64 * 1024];
    // Reads while sending: the server may answer (and close) before the whole body is sent.
    while (!answer.answered) {
        // Once all is sent, POLLOUT must go: a socket with room to send is ready at once, and the
        // loop would spin instead of waiting for the answer.
        const short events = sent < request.size() ? POLLIN | POLLOUT : POLLIN;
        if (!WaitFor(socket.Fd(), events, deadline)) break;
        pollfd p{socket.Fd(), events, 0};
        ::poll(&p, 1, 0);
        if (p.revents & POLLIN) {
            const ssize_t got = ::recv(socket.Fd(), buffer, sizeof buffer, 0);
            if (got <= 0) break;
            received.append(buffer, static_cast<std::size_t>(got));
            ParseAnswer(received, answer);
            continue;
        }
        if (p.revents & POLLOUT) {
            // MSG_NOSIGNAL makes a send to a closed connection fail with an error; otherwise
            // SIGPIPE would by default end the test process.
            const ssize_t put =
                ::send(socket.Fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (put < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                sent = request.size();  // the server closed its side; read what it sent
                continue;
            }
            sent += static_cast<std::size_t>(put);
            continue;
        }
        if (p.revents & (POLLERR | POLLHUP)) break;
    }
    return answer;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}

std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& root, std::string_view except) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        // The added slash lets `except` name a folder exactly: "srv/data/" leaves out srv/data and
        // all below it but keeps srv/database. An empty `except` needs the check, as every name
        // starts with it.
        if (!except.empty() && (name + "/").starts_with(except)) continue;
        if (entry.is_directory()) {
            files[name + "/"] = "folder";
            continue;
        }
        const std::string bytes = ReadFile(entry.path());
        files[name] = std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
}

struct RowCounter::Impl {
    std::unique_ptr<pqxx::connection> postgres;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> sqlite{nullptr, sqlite3_close};
};

RowCounter::RowCounter(StorageKind kind, const std::string& url) : impl_(std::make_unique<Impl>()) {
    if (kind == StorageKind::Postgres) {
        impl_->postgres = std::make_unique<pqxx::connection>(url);
        return;
    }
    const std::string file = url.substr(std::string_view("sqlite:").size());
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite may hand back a handle even when opening fails, so it is owned before the check and
    // closed if the constructor throws.
    impl_->sqlite.reset(raw);
    if (opened != SQLITE_OK) throw std::runtime_error("cannot open " + file);
}

RowCounter::~RowCounter() = default;

std::map<std::string, std::int64_t> RowCounter::Counts() {
    std::map<std::string, std::int64_t> counts;
    if (impl_->postgres) {
        pqxx::nontransaction query(*impl_->postgres);
        for (const char* table : kTables)
            counts[table] = query.exec1(std::string("SELECT count(*) FROM ") + table)[0].as<std::int64_t>();
        return counts;
    }
    sqlite3* db = impl_->sqlite.get();
    for (const char* table : kTables) {
        sqlite3_stmt* rawStatement = nullptr;
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &rawStatement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
        // Finalized on each pass, also when a throw follows; sqlite3_close refuses to close while
        // a statement is open.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(rawStatement, sqlite3_finalize);
        if (sqlite3_step(statement.get()) != SQLITE_ROW) throw std::runtime_error(sql + " gave no row");
        counts[table] = sqlite3_column_int64(statement.get(), 0);
    }
    return counts;
}

ServedBackend::ServedBackend(StorageKind storageKind, ApiSettings settings,
                             const std::function<void(HttpServerOptions&)>& adjust)
    : kind(storageKind), log(logText) {
    // Also makes srv, which the secret.png bait needs: std::ofstream creates no folders and would
    // fail without a word.
    std::filesystem::create_directories(DataDir());
    std::filesystem::create_directories(scratch.Path() / "etc");
    std::ofstream(scratch.Path() / "etc" / "passwd") << "root:x:0:0:bait\n";
    std::ofstream(scratch.Path() / "srv" / "secret.png") << "bait beside the data folder\n";
    if (kind == StorageKind::Postgres) {
        postgres = std::make_unique<TestDatabase>(kind);
        dbUrl = postgres->Url();
        storage = postgres->Open(4);
    } else {
        dbUrl = "sqlite:" + (DataDir() / "tullo.sqlite3").string();
        storage = OpenStorage(ParseDatabaseUrl(dbUrl, DataDir()), 4);
    }
    SeedCatalogueOnFirstStart(*storage);
    media = std::make_unique<MediaStore>(DataDir() / "media", true);
    api = std::make_unique<Api>(*storage, *media, std::move(settings));
    HttpServerOptions options;
    // Port 0 lets the system pick a free port, so the public URL can be set only in Start's
    // callback.
    options.listen = ParseListenAddress("127.0.0.1:0");
    options.maxBodyBytes = 4u << 20;
    options.requestTimeout = std::chrono::seconds(10);
    options.maxConnections = 64;
    options.threads = 2;
    // Runs after the defaults, so the test's values win.
    if (adjust) adjust(options);
    http = std::make_unique<HttpServer>(options, *api, *media, log);
    http->Start(
        [this](std::uint16_t port) { api->SetPublicUrl("http://127.0.0.1:" + std::to_string(port)); });
}

// Stops serving while the API, storage and log still exist. A test may have called Stop() already,
// so HttpServer::Stop must bear a second call.
ServedBackend::~ServedBackend() {
    http->Stop();
}

// Throws, rather than returning an empty id, when the server doesn't answer or the answer lacks
// result.user_id.
std::string ServedBackend::NewUser() {
    const RawAnswer answer =
        Exchange(Port(), "GET /tullo/api/generateId HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    if (!answer.answered) throw std::runtime_error("generateId did not answer");
    return Parse(answer.body).at("result").at("user_id").get<std::string>();
}

}  // namespace server::testing
