#pragma once

#include <string>
#include <string_view>

namespace engine::test {

// A TCP port on 127.0.0.1 that refuses every connection: bound but never listening, so no other
// process can take it while this object lives. For "the server is down" cases.
class RefusingPort {
  public:
    // Throws std::runtime_error when no socket can be bound.
    RefusingPort();
    ~RefusingPort();

    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Port() const { return port_; }
    std::string Url(std::string_view path) const;  // "http://127.0.0.1:PORT" + path

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace engine::test
