#pragma once
// A loopback TCP connection for the server tests that send bytes by hand: half-sent requests,
// idle or slow clients, and whether the server answered or closed the connection.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace server::testing {

class RawConnection {
  public:
    // To 127.0.0.1, Nagle off; from the loopback address `from` (such as 127.0.0.2) when given.
    explicit RawConnection(std::uint16_t port, const char* from = nullptr);
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    ~RawConnection();

    bool Connected() const { return connected_; }
    // Whether every byte was handed to the socket.
    bool Send(std::string_view bytes);
    // Reads until `text` has arrived (true) or the wait is over or the server closed (false).
    bool Receive(std::string_view text, std::chrono::milliseconds wait);
    // True when the server closes the connection (or answers, then closes) within the wait.
    bool ClosedWithin(std::chrono::milliseconds wait);
    const std::string& Received() const { return received_; }

  private:
    // Waits up to `wait` for bytes: true when some arrived, false on timeout; `closed` set when
    // the server closed the connection.
    bool ReadSome(std::chrono::milliseconds wait, bool& closed);

    int fd_;
    bool connected_ = false;
    std::string received_;
};

}  // namespace server::testing
