#pragma once
// Starts helper programs (the desktop's `xdg-open`) with an argument vector, never through a
// shell, so a file name with spaces or ';' reaches the program as one argument. The frame loop
// calls Poll once a frame to reap children that have ended (waitpid with WNOHANG on our own
// children only), so starting a program never blocks a frame and no zombie is left behind.
#include <string>
#include <sys/types.h>
#include <vector>

namespace engine {

class Logger;

class ProcessLauncher {
public:
    explicit ProcessLauncher(Logger& log) : log_(log) {}
    // Reaps the children that have ended; any still running are left to finish on their own
    // (they are reaped by the system once this process ends).
    ~ProcessLauncher();
    ProcessLauncher(const ProcessLauncher&) = delete;
    ProcessLauncher& operator=(const ProcessLauncher&) = delete;

    // Starts argv[0] (looked up on PATH) with argv. Returns false, with an error log line that
    // names the program, when it cannot be started.
    bool Launch(const std::vector<std::string>& argv);
    // Reaps children that have ended; one that failed (non-zero status or a signal) is logged.
    void Poll();
    std::size_t running() const { return children_.size(); }

private:
    struct Child {
        pid_t pid;
        std::string what;  // the command line, for the log
    };
    Logger& log_;
    std::vector<Child> children_;
};

}  // namespace engine
