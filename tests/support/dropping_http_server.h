#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace engine::test {

// A bare HTTP/1.1 server on 127.0.0.1 (a free port picked by the system) for connection drops.
// Requests to the keep-alive path get a small 200 answer and the connection stays open, so a
// client keeps it for its next request. Every other request is read to its last byte and then
// the connection is closed without a word: the server has seen the request, the client gets
// nothing back. Counts the requests that arrived per path. Serves on a thread of its own from
// construction until destruction.
class DroppingHttpServer {
  public:
    // Throws std::runtime_error when no port can be bound.
    explicit DroppingHttpServer(std::string keepAlivePath = "/keep");
    ~DroppingHttpServer();

    DroppingHttpServer(const DroppingHttpServer&) = delete;
    DroppingHttpServer& operator=(const DroppingHttpServer&) = delete;

    std::string Url(std::string_view path) const;  // "http://127.0.0.1:PORT" + path
    // Requests that have arrived whole for that exact path (the query is part of it).
    std::size_t RequestsTo(std::string_view path) const;
    // Connections accepted so far.
    std::size_t Connections() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace engine::test
