#pragma once
// A program started for a whole-program test and still running while the test talks to it:
// its stdout on a pipe read line by line, or both outputs in files. The test bounds every
// wait; a child still running when the object goes away is killed and reaped.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::test {

class ChildProcess {
  public:
    // Starts argv[0] (no shell). stdout goes to `stdoutFile`, or to a pipe for ReadLine when
    // none is given; stderr goes to `stderrFile`. Throws std::runtime_error when it cannot start.
    ChildProcess(const std::vector<std::string>& argv, const std::optional<std::filesystem::path>& stdoutFile,
                 const std::filesystem::path& stderrFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of the piped stdout, without its newline; nullopt when `cap` passes first
    // or the output ends.
    std::optional<std::string> ReadLine(std::chrono::milliseconds cap);
    void Signal(int signalNumber) const;
    // The exit status (128 + signal when killed by one); nullopt while it still runs after `cap`.
    std::optional<int> Wait(std::chrono::milliseconds cap);

  private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string buffer_;
};

}  // namespace engine::test
