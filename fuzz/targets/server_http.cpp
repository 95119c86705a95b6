// The server's request handling end to end: the real HttpServer (RESTinio) on a loopback port,
// fed one POST per input over a kept-alive connection, so the form and multipart decoding of
// the front end and the endpoint logic behind it see every body.
//
// Input: byte 0 picks the endpoint, byte 1 the body's kind (URL-encoded form; multipart with
// the boundary "fuzzB"; a content type of the input's own, its first line; a GET), the rest is
// the body, with the tokens of server_fixture.h expanded. Each request must get an answer
// within 10 s (the server may close the connection after it, never before).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "fuzz/targets/server_fixture.h"
#include "server/answer.h"
#include "server/http_server.h"
#include "server/request_log.h"

namespace {

constexpr const char* kEndpoints[] = {"generateId", "getWallPost", "getClothes", "wallPostlikeDislike",
                                      "addWallPost", "couponValidate", "productPurchase"};

struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
};

class Connection {
  public:
    explicit Connection(std::uint16_t port) : port_(port) {}
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends the request and reads one whole answer; "" when the server closed the connection
    // without one (a refused body may end the connection unanswered).
    std::string RoundTrip(const std::string& request) {
        if (fd_ < 0) Open();
        if (!SendAll(request)) {
            Close();
            Open();
            if (!SendAll(request)) return {};
        }
        std::string answer = ReadAnswer();
        if (answer.empty() || closeAfter_) Close();
        return answer;
    }

  private:
    void Open() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) Fail("socket");
        const timeval timeout{10, 0};  // a hang is a fault
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
        if (errno != EINTR) Fail("connect");
        // libFuzzer's timer signal interrupted the call; the connection completes on its own.
        pollfd ready{fd_, POLLOUT, 0};
        while (::poll(&ready, 1, 10'000) < 0 && errno == EINTR) {
        }
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        closeAfter_ = false;
    }
    bool SendAll(std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    std::string ReadAnswer() {
        std::string buffer;
        std::size_t headerEnd = std::string::npos;
        std::size_t total = std::string::npos;
        char chunk[65536];
        while (total == std::string::npos || buffer.size() < total) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                std::fprintf(stderr, "server_http: no answer within 10 s\n");
                std::abort();
            }
            if (n <= 0) return {};
            buffer.append(chunk, static_cast<std::size_t>(n));
            if (headerEnd == std::string::npos && (headerEnd = buffer.find("\r\n\r\n")) != std::string::npos) {
                const std::string head = Lower(buffer.substr(0, headerEnd));
                const std::size_t length = head.find("\r\ncontent-length:");
                if (length == std::string::npos) Fail("an answer without Content-Length");
                total = headerEnd + 4 + std::strtoull(head.c_str() + length + 17, nullptr, 10);
                closeAfter_ = head.find("\r\nconnection: close") != std::string::npos;
            }
        }
        return buffer;
    }
    static std::string Lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    [[noreturn]] static void Fail(const char* what) {
        std::perror(what);
        std::abort();
    }

    std::uint16_t port_;
    int fd_ = -1;
    bool closeAfter_ = false;
};

struct Harness {
    Harness() : nullOut(&nullBuffer), log(nullOut), server(Options(), backend.api(), backend.media(), log) {
        server.Start();
    }
    static server::HttpServerOptions Options() {
        server::HttpServerOptions o;
        o.listen.host = "127.0.0.1";
        o.listen.port = 0;
        o.threads = 1;
        o.maxBodyBytes = 1 << 20;
        return o;
    }
    fuzz::ServerFixture backend;
    NullBuffer nullBuffer;
    std::ostream nullOut;
    server::RequestLog log;
    server::HttpServer server;
};

std::string Clean(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    static Connection connection(harness.server.Port());
    if (size < 2) return 0;
    const std::string endpoint = kEndpoints[data[0] % 7];
    const unsigned kind = data[1] % 4;
    std::string body = harness.backend.Expand(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));

    std::string contentType;
    switch (kind) {
        case 0:
            contentType = "application/x-www-form-urlencoded";
            break;
        case 1:
            contentType = "multipart/form-data; boundary=fuzzB";
            break;
        case 2: {
            const std::size_t newline = body.find('\n');
            contentType = Clean(body.substr(0, newline));
            body = newline == std::string::npos ? std::string() : body.substr(newline + 1);
            break;
        }
        default:
            break;
    }
    std::ostringstream request;
    request << (kind == 3 ? "GET" : "POST") << " /tullo/api/" << endpoint << " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (kind != 3) {
        if (!contentType.empty()) request << "Content-Type: " << contentType << "\r\n";
        request << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    } else {
        request << "\r\n";
    }
    const std::string answer = connection.RoundTrip(request.str());
    if (answer.empty()) return 0;
    // Every answer is the API's JSON with the flag first; a 500 means a handler threw.
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.compare(9, 3, "500") == 0) __builtin_trap();
    const std::size_t bodyStart = answer.find("\r\n\r\n") + 4;
    const server::Json json = server::Json::parse(answer.begin() + static_cast<std::ptrdiff_t>(bodyStart), answer.end(),
                                                  nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object() || json.empty() || !json.begin().value().is_number_integer())
        __builtin_trap();
    return 0;
}
