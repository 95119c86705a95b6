/*
 * Starts a program with posix_spawn, then lets the test read its output, signal it and wait for it
 * within a time limit. pid_ is positive from a successful start until Wait reaps the child, and
 * Signal, Wait and the destructor's kill act only while it is. stdout_ is the read end of the
 * pipe, or -1 when the output goes to a file. ReadLine gathers bytes from it in buffer_ and hands
 * them out one line at a time.
 */
#include "tests/harness/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace engine::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::optional<std::filesystem::path>& stdoutFile,
                           const std::optional<std::filesystem::path>& stderrFile, const std::vector<std::string>& extraEnv) {
    int fds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 puts on
    // its stdout.
    if (!stdoutFile && ::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for " + argv.at(0));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFile) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    }
    if (stderrFile) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The strings must all be in place before pointers to them are taken, since a growing vector
    // moves them.
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> env;
    for (auto& e : envStore) env.push_back(e.data());
    env.push_back(nullptr);
    const int error = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child now holds its own copy of the write end. Were this one left open, read would not
    // report the end of the output when the child exits.
    if (fds[1] >= 0) ::close(fds[1]);
    stdout_ = fds[0];
    if (error != 0) {
        pid_ = -1;
        // The destructor does not run when a constructor throws, so the pipe is closed here.
        if (stdout_ >= 0) ::close(stdout_);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds cap) {
    const auto deadline = std::chrono::steady_clock::now() + cap;
    while (buffer_.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (stdout_ < 0 || left.count() <= 0) return std::nullopt;
        pollfd p{stdout_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t got = ::read(stdout_, chunk, sizeof chunk);
        if (got <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    // Text after the newline stays for the next call: from "a\nb" this returns "a" and keeps "b".
    const std::size_t end = buffer_.find('\n');
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
}

void ChildProcess::Signal(int signalNumber) const {
    if (pid_ > 0) ::kill(pid_, signalNumber);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds cap) {
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + cap;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Once the child is reaped, its number may go to another process, so it must not be
            // signalled again.
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<int> ChildProcess::Stop(int signalNumber, std::chrono::milliseconds cap) {
    Signal(signalNumber);
    return Wait(cap);
}

}  // namespace engine::test
