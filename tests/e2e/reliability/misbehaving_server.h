#pragma once
// A TCP server on 127.0.0.1 (a port picked by the system) that speaks just enough HTTP to
// misbehave on purpose: it reads a request's head, then cuts the answer off in the middle of
// its body, stalls without answering, or streams a body far larger than any client keeps.
// It serves on its own threads until destruction, which ends every stall at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace game::test {

struct Misbehaviour {
    enum class Kind {
        ResetMidBody,  // a 200 head promising 100 000 bytes, 2 000 of them, then a TCP reset
        Stall,         // nothing at all for `stall`, then the connection closed
        HugeBody       // a 200 head and `bytes` of body, sent as fast as the client reads
    };
    Kind kind = Kind::ResetMidBody;
    std::chrono::milliseconds stall{0};
    std::size_t bytes = 0;
};

class MisbehavingServer {
  public:
    // Throws std::runtime_error when no port can be bound.
    MisbehavingServer();
    ~MisbehavingServer();
    MisbehavingServer(const MisbehavingServer&) = delete;
    MisbehavingServer& operator=(const MisbehavingServer&) = delete;

    std::string Url(const std::string& path) const;  // "http://127.0.0.1:PORT" + path
    // How every request for `path` (query ignored) is answered; a path never set is reset.
    void On(const std::string& path, Misbehaviour behaviour);
    int Connections() const;

  private:
    void AcceptLoop();
    void Serve(int fd);
    Misbehaviour BehaviourFor(const std::string& path) const;
    // Sleeps up to `d`; false when the server is stopping.
    bool Pause(std::chrono::milliseconds d);

    int listenFd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    int connections_ = 0;
    std::map<std::string, Misbehaviour> behaviours_;
    std::vector<int> openFds_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace game::test
