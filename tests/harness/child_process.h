#pragma once
// A program started by a test and still running while the test talks to it: its stdout on a
// pipe read line by line, or in a file; its stderr in a file or discarded. The test bounds every
// wait; a child still running when the object goes away is killed and reaped. The one way tests
// start programs (RunProcess runs one to its end on top of it).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::test {

class ChildProcess {
  public:
    // Starts argv[0] (no shell) with `extraEnv` ("NAME=value") added to this process's
    // environment. stdout goes to `stdoutFile`, or to a pipe for ReadLine when none is given;
    // stderr goes to `stderrFile`, or nowhere when none is given. Throws std::runtime_error when
    // it cannot start.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::optional<std::filesystem::path>& stdoutFile = {},
                          const std::optional<std::filesystem::path>& stderrFile = {},
                          const std::vector<std::string>& extraEnv = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of the piped stdout, without its newline; nullopt when `cap` passes first
    // or the output ends.
    std::optional<std::string> ReadLine(std::chrono::milliseconds cap);
    void Signal(int signalNumber) const;
    // The exit status (128 + signal when killed by one); nullopt while it still runs after `cap`.
    std::optional<int> Wait(std::chrono::milliseconds cap = std::chrono::seconds(60));
    // Sends the signal, then waits as Wait does.
    std::optional<int> Stop(int signalNumber, std::chrono::milliseconds cap = std::chrono::seconds(60));

    // Running or not yet reaped.
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string buffer_;
};

}  // namespace engine::test
