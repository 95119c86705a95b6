#pragma once
// A child process for the tests that start tullo-server: its stdout on a pipe (stderr to
// /dev/null), killed and reaped if the test ends early.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace server::testing {

class Child {
  public:
    explicit Child(const std::vector<std::string>& args);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // The next line of stdout, waiting at most `wait`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds wait);

    // Sends the signal and gives the exit status (or -1 if it did not exit normally).
    int Stop(int signalNumber);
    int Wait();

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// Waits for a started tullo-server's "listening on" line on 127.0.0.1 and gives its port;
// throws std::runtime_error when the line does not come.
int WaitForListening(Child& server);

}  // namespace server::testing
