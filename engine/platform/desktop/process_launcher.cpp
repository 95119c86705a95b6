#include "engine/platform/desktop/process_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/log.h"

extern char** environ;

namespace engine {

namespace {

// posix_spawn's attribute and file-action objects, released however Launch returns.
struct SpawnAttr {
    posix_spawnattr_t value;
    SpawnAttr() { posix_spawnattr_init(&value); }
    ~SpawnAttr() { posix_spawnattr_destroy(&value); }
};
struct SpawnActions {
    posix_spawn_file_actions_t value;
    SpawnActions() { posix_spawn_file_actions_init(&value); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&value); }
};

std::string Describe(const std::vector<std::string>& argv) {
    std::string s;
    for (auto& a : argv) s += (s.empty() ? "" : " ") + a;
    return s;
}

}  // namespace

ProcessLauncher::~ProcessLauncher() { Poll(); }

bool ProcessLauncher::Launch(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) {
        log_.Error("cannot start a program: no program name was given");
        return false;
    }
    SpawnAttr attr;
    // The game blocks SIGINT/SIGTERM on its main thread to end cleanly between frames; the child
    // must not inherit that mask (a viewer that ignores SIGTERM), nor any ignored signal.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr.value, &none);
    posix_spawnattr_setsigdefault(&attr.value, &all);
    posix_spawnattr_setflags(&attr.value, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    SpawnActions actions;
    // The child gets no input from the game's terminal, and none of the game's other open files
    // or sockets (database, HTTP connections).
    posix_spawn_file_actions_addopen(&actions.value, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions.value, 3);
#endif

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions.value, &attr.value, args.data(), environ);
    if (rc != 0) {
        log_.Error("cannot start " + argv[0] + ": " + std::strerror(rc) +
                   (rc == ENOENT ? " (it is not installed or not on PATH; on Debian it comes with xdg-utils)" : ""));
        return false;
    }
    children_.push_back({pid, Describe(argv)});
    return true;
}

void ProcessLauncher::Poll() {
    for (std::size_t i = 0; i < children_.size();) {
        int status = 0;
        const pid_t r = waitpid(children_[i].pid, &status, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR)) {
            ++i;  // still running
            continue;
        }
        if (r > 0) {
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
                log_.Error("\"" + children_[i].what + "\" failed with exit status " + std::to_string(WEXITSTATUS(status)) +
                           "; check that the desktop has a program for this kind of file or address");
            else if (WIFSIGNALED(status))
                log_.Error("\"" + children_[i].what + "\" was ended by signal " + std::to_string(WTERMSIG(status)));
        }
        // Reaped, or no longer our child (ECHILD): either way nothing is left to wait for.
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace engine
