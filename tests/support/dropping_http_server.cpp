#include "tests/support/dropping_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace engine::test {

namespace {

// Content-Length is the size of the "{}" body, so the two must change together or the client
// misjudges where the answer ends.
constexpr const char* kKeepAliveAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\n{}";

// One request's head and body as far as they have arrived.
struct Connection {
    int fd = -1;
    // May hold part of a request or several in a row, since TCP keeps no message boundaries.
    std::string received;
};

// The request target of a complete request at the front of `data` and its length in bytes,
// or an empty target while more bytes are needed.
std::pair<std::string, std::size_t> CompleteRequest(const std::string& data) {
    const std::size_t headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string::npos) return {};
    std::size_t bodyLength = 0;
    const std::size_t lengthAt = data.find("\r\nContent-Length:");
    // A match beyond the head would be body text, not a header. The 17 skips the line break (2)
    // and "Content-Length:" (15); strtoul passes over the space that follows.
    if (lengthAt != std::string::npos && lengthAt < headEnd) {
        bodyLength = std::strtoul(data.c_str() + lengthAt + 17, nullptr, 10);
    }
    // The 4 is the blank line's "\r\n\r\n": a head ending at 60 with a 5-byte body makes 69 bytes.
    const std::size_t total = headEnd + 4 + bodyLength;
    if (data.size() < total) return {};
    // Takes what lies between the first two spaces: "GET /a HTTP/1.1" gives "/a". A query string
    // stays part of the target.
    const std::size_t targetStart = data.find(' ') + 1;
    const std::size_t targetEnd = data.find(' ', targetStart);
    return {data.substr(targetStart, targetEnd - targetStart), total};
}

}  // namespace

struct DroppingHttpServer::State {
    std::string keepAlivePath;
    int listener = -1;
    int port = 0;
    int wake[2] = {-1, -1};  // written to once to stop the serving thread
    // Guards requests and connections; the path, port and descriptors are set before the thread
    // starts.
    mutable std::mutex mutex;
    // std::less<> lets RequestsTo() look up a string_view without building a string.
    std::map<std::string, std::size_t, std::less<>> requests;
    std::size_t connections = 0;
    std::thread thread;

    void Serve();
    // Reads what is there; false when the connection is to be closed.
    bool Read(Connection& connection);
};

bool DroppingHttpServer::State::Read(Connection& connection) {
    char buffer[16 * 1024];
    const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
    // Zero means the peer closed the connection, a negative value an error; either way it is
    // finished.
    if (got <= 0) return false;
    connection.received.append(buffer, static_cast<std::size_t>(got));
    // One read can complete several requests, so the loop goes on until only an incomplete one, or
    // nothing, is left.
    for (;;) {
        auto [target, length] = CompleteRequest(connection.received);
        if (target.empty()) return true;
        connection.received.erase(0, length);
        {
            const std::lock_guard lock(mutex);
            ++requests[target];
        }
        // The request is already counted here, so tests see it although it gets no answer.
        if (target != keepAlivePath) return false;
        const std::string_view answer = kKeepAliveAnswer;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would by
        // default end the whole test process.
        if (::send(connection.fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) return false;
    }
}

void DroppingHttpServer::State::Serve() {
    std::vector<Connection> open;
    for (;;) {
        // Rebuilt each round: entry 0 is the wake pipe, 1 the listener, and i + 2 belongs to
        // open[i].
        std::vector<pollfd> watched = {{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
        for (const Connection& c : open) watched.push_back({c.fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) break;
        if (watched[0].revents != 0) break;
        // Going backwards keeps the indexes right: erasing entry 1 of 3 shifts only entry 2, which
        // has been handled.
        for (std::size_t i = open.size(); i-- > 0;) {
            if (watched[i + 2].revents == 0) continue;
            if (!Read(open[i])) {
                ::close(open[i].fd);
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // Accepting comes after the reads because a new connection has no entry in watched yet.
        if (watched[1].revents & POLLIN) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                open.push_back({fd, {}});
                const std::lock_guard lock(mutex);
                ++connections;
            }
        }
    }
    for (const Connection& c : open) ::close(c.fd);
}

DroppingHttpServer::DroppingHttpServer(std::string keepAlivePath) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.keepAlivePath = std::move(keepAlivePath);
    s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at 0, so the system picks a free one and getsockname() writes it back into
    // address.
    if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.listener, 16) != 0 || ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(s.wake, O_CLOEXEC) != 0) {
        // errno is read before close() can overwrite it. The pipe is opened last in the chain, so
        // on failure only the listener needs closing; the destructor does not run when a
        // constructor throws.
        const std::string reason = std::strerror(errno);
        if (s.listener >= 0) ::close(s.listener);
        throw std::runtime_error("DroppingHttpServer: could not listen on 127.0.0.1: " + reason);
    }
    s.port = ntohs(address.sin_port);
    // Started last, once all that Serve() reads is set. The reference stays valid because the
    // destructor joins before State is freed.
    s.thread = std::thread([&s] { s.Serve(); });
}

DroppingHttpServer::~DroppingHttpServer() {
    State& s = *state_;
    const char stop = 1;
    // Serve() polls without a timeout, so this byte is what ends its wait.
    static_cast<void>(::write(s.wake[1], &stop, 1));
    // The join precedes the closes because the thread uses these descriptors until it returns.
    s.thread.join();
    ::close(s.wake[0]);
    ::close(s.wake[1]);
    ::close(s.listener);
}

std::string DroppingHttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

std::size_t DroppingHttpServer::RequestsTo(std::string_view path) const {
    const std::lock_guard lock(state_->mutex);
    const auto found = state_->requests.find(path);
    // A target that was never requested counts as 0.
    return found == state_->requests.end() ? 0 : found->second;
}

// Counts accepted connections, not requests: two requests over one kept-alive connection add 1
// here and 2 in the request counts.
std::size_t DroppingHttpServer::Connections() const {
    const std::lock_guard lock(state_->mutex);
    return state_->connections;
}

}  // namespace engine::test
