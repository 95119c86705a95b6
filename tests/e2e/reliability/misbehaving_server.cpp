/*
 * Runs one accepting thread plus one worker thread per connection, and each worker answers a
 * single request with the fault registered for its path. The fault is looked up once the request
 * head has been read, so On must be called before the client sends that request. One mutex guards
 * the stop flag, the connection count, the fault table and the list of open descriptors. Workers
 * close their own descriptors, while the destructor only shuts them down to wake blocked calls and
 * then joins.
 */
#include "tests/e2e/reliability/misbehaving_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace game::test {

MisbehavingServer::MisbehavingServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("MisbehavingServer: cannot make a socket");
    // Zero initialisation leaves the port at 0, which makes bind pick a free one; getsockname then
    // writes the real port back into addr.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("MisbehavingServer: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

MisbehavingServer::~MisbehavingServer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // Shutdown makes a blocked recv or send return, yet keeps the descriptor number reserved
        // until its worker closes it.
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    stopping_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    // The acceptor appends to workers_, so it must have ended before that vector is walked without
    // the lock.
    acceptor_.join();
    for (auto& t : workers_) t.join();
    ::close(listenFd_);
}

std::string MisbehavingServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void MisbehavingServer::On(const std::string& path, Misbehaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviours_[path] = behaviour;
}

int MisbehavingServer::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

Misbehaviour MisbehavingServer::BehaviourFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    // "/a?x=1" is looked up as "/a"; without a '?', find gives npos and substr keeps the whole
    // path.
    auto it = behaviours_.find(path.substr(0, path.find('?')));
    return it == behaviours_.end() ? Misbehaviour{} : it->second;
}

bool MisbehavingServer::Pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    return !stopping_.wait_for(lock, d, [this] { return stop_; });
}

void MisbehavingServer::AcceptLoop() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // Checking stop_ and recording the descriptor under one lock means the destructor either
        // finds the connection in openFds_ or this loop sees the stop.
        std::lock_guard lock(mutex_);
        if (stop_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) continue;
        ++connections_;
        openFds_.push_back(fd);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

namespace {

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string Head(std::size_t contentLength) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(contentLength) +
           "\r\nConnection: close\r\n\r\n";
}

}  // namespace

void MisbehavingServer::Serve(int fd) {
    // The request head (a body, if any, is left unread: none of the answers depends on it).
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // With no space, npos + 1 wraps to 0 and the path falls back to "/". For "GET /a HTTP/1.1" the
    // start is 4 and the length 6 - 4 = 2.
    const std::size_t pathStart = request.find(' ') + 1;
    const std::string path = pathStart > 0 ? request.substr(pathStart, request.find(' ', pathStart) - pathStart) : "/";
    const Misbehaviour b = BehaviourFor(path);
    switch (b.kind) {
        case Misbehaviour::Kind::ResetMidBody: {
            std::string partial = Head(100000) + R"({"status":"1","message":"ok","result":[)";
            partial.resize(partial.size() + 2000, ' ');
            SendAll(fd, partial.data(), partial.size());
            const linger reset{1, 0};  // close with RST instead of FIN
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            break;
        }
        case Misbehaviour::Kind::Stall:
            Pause(b.stall);
            break;
        case Misbehaviour::Kind::HugeBody: {
            const std::string head = Head(b.bytes);
            if (!SendAll(fd, head.data(), head.size())) break;
            const std::string chunk(64 * 1024, ' ');
            for (std::size_t sent = 0; sent < b.bytes;) {
                // The last chunk is trimmed so the body matches Content-Length exactly: 100000
                // bytes go out as 65536 and then 34464.
                const std::size_t n = std::min(chunk.size(), b.bytes - sent);
                if (!SendAll(fd, chunk.data(), n)) break;
                sent += n;
            }
            break;
        }
    }
    // Removal and close share the lock, so the destructor cannot shut down a number the system has
    // already reused.
    std::lock_guard lock(mutex_);
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
    ::close(fd);
}

}  // namespace game::test
