/*
 * Opens a blocking IPv4 loopback socket, sends raw bytes and gathers what comes back. Receive and
 * ClosedWithin each turn their wait into a deadline and loop over ReadSome, which does one poll
 * and at most one recv. Bytes read by either are appended to received_ and stay there for later
 * searches.
 */
#include "tests/server/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace server::testing {

RawConnection::RawConnection(std::uint16_t port, const char* from)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Binding before connect fixes the source address; the zeroed port lets the system pick one.
    // On failure connected_ stays false.
    if (from != nullptr && fd_ >= 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int one = 1;
    if (connected_) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::Send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool RawConnection::ReadSome(std::chrono::milliseconds wait, bool& closed) {
    pollfd p{fd_, POLLIN, 0};
    // At least 1 ms, since a remainder cut to 0 would not wait and a negative timeout would make
    // poll wait without end.
    if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 1))) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    // 0 is an orderly close; an error such as a reset counts as closed too.
    if (got <= 0) {
        closed = true;
        return false;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool RawConnection::Receive(std::string_view text, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool closed = false;
    // Searches everything received so far, so text split across reads is found, as is text that
    // came just before a close.
    while (received_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || closed) return false;
        ReadSome(left, closed);
    }
    return true;
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool closed = false;
    // Bytes that arrive are drained and the loop goes on, so an answer followed by a close still
    // counts.
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        ReadSome(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()), closed);
    }
    return closed;
}

}  // namespace server::testing
