#include "tests/server/postgres_cluster.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pqxx/pqxx>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace server::testing {

namespace {

// The socket's "port" only names the socket file; nothing listens on TCP.
constexpr const char* kPort = "5432";

std::filesystem::path FindBinDir() {
    if (const char* bin = std::getenv("TULLO_POSTGRES_BIN"); bin != nullptr && *bin != '\0') return bin;
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        if (std::filesystem::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
    }
    if (found.empty()) {
        throw std::runtime_error(
            "PostgreSQL's server programs (initdb, pg_ctl) were not found under /usr/lib/postgresql: run "
            "scripts/bootstrap (it installs the postgresql package), point TULLO_POSTGRES_BIN at their "
            "folder, or set TULLO_SKIP_POSTGRES=1 to skip the PostgreSQL tests");
    }
    // Newest version: compare as numbers, so 15 sorts after 9.6.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::stod(a.parent_path().filename().string()) <
               std::stod(b.parent_path().filename().string());
    });
    return found.back();
}

std::string Tail(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    if (all.size() > 2000) all = all.substr(all.size() - 2000);
    return all;
}

}  // namespace

bool PostgresCluster::Skipped() {
    const char* skip = std::getenv("TULLO_SKIP_POSTGRES");
    return skip != nullptr && std::string(skip) == "1";
}

PostgresCluster& PostgresCluster::Shared() {
    // Destroyed at exit, which stops a cluster started here and deletes its folder.
    // TULLO_TEST_STORAGE=postgres:DIR names the running cluster (test_support.h).
    const char* storage = std::getenv("TULLO_TEST_STORAGE");
    const std::string chosen = storage == nullptr ? "" : storage;
    if (chosen.starts_with("postgres:")) {
        static PostgresCluster attached(chosen.substr(std::string("postgres:").size()), false);
        return attached;
    }
    static PostgresCluster own;
    return own;
}

PostgresCluster::PostgresCluster(const std::filesystem::path& dir, bool start)
    : bin_(FindBinDir()), dir_(dir), asPostgresUser_(::geteuid() == 0) {
    if (start) Start();
    if (!std::filesystem::exists(dir_ / "data" / "postmaster.pid")) {
        throw std::runtime_error("TULLO_TEST_STORAGE names " + dir_.string() +
                                 ", where no test cluster runs: start one with tullo_test_postgres_cluster start "
                                 "DIR, or give TULLO_TEST_STORAGE=postgres to let the tests start their own");
    }
}

PostgresCluster::PostgresCluster() : bin_(FindBinDir()), asPostgresUser_(::geteuid() == 0) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tullo-pg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    dir_ = pattern;
    Start();
    owned_ = true;
}

void PostgresCluster::StartIn(const std::filesystem::path& dir) {
    // Left over from a run that was killed: a cluster may still run there.
    if (std::filesystem::exists(dir / "data")) StopIn(dir);
    std::filesystem::create_directories(dir);
    PostgresCluster started(dir, true);  // attached: left running
}

void PostgresCluster::StopIn(const std::filesystem::path& dir) {
    if (std::filesystem::exists(dir / "data" / "postmaster.pid")) {
        PostgresCluster running(dir, false);
        running.RunTool("pg_ctl", {"-D", (dir / "data").string(), "-m", "immediate", "-w", "stop"});
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void PostgresCluster::Start() {
    if (asPostgresUser_) {
        const passwd* user = ::getpwnam("postgres");
        if (user == nullptr || ::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
            throw std::runtime_error(
                "running as root, the test cluster needs the postgres user (made by the postgresql "
                "package: run scripts/bootstrap) to own " +
                dir_.string());
        }
    }
    try {
        RunTool("initdb", {"-D", (dir_ / "data").string(), "-U", "postgres", "-A", "trust", "-E", "UTF8",
                           "--no-locale", "--no-sync"});
        // fsync off: a throwaway cluster need not survive a power cut. Connections for the
        // cases running side by side, each with its pools and servers.
        RunTool("pg_ctl", {"-D", (dir_ / "data").string(), "-l", (dir_ / "server.log").string(), "-w", "-o",
                           "-c listen_addresses='' -c fsync=off -c max_connections=400 -k " + dir_.string() +
                               " -p " + kPort,
                           "start"});
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        throw;
    }
}

PostgresCluster::~PostgresCluster() {
    if (!owned_) return;
    try {
        RunTool("pg_ctl", {"-D", (dir_ / "data").string(), "-m", "immediate", "-w", "stop"});
    } catch (const std::exception&) {
        // Nothing more to do at exit; the folder goes anyway.
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void PostgresCluster::RunTool(const std::string& tool, const std::vector<std::string>& args) const {
    std::vector<std::string> command;
    if (asPostgresUser_) command = {"/usr/sbin/runuser", "-u", "postgres", "--"};
    command.push_back((bin_ / tool).string());
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const auto log = dir_ / (tool + ".out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + command.front() + ": " + std::strerror(error));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the test PostgreSQL cluster in " + dir_.string() + ": " + tool +
                                 " failed:\n" + Tail(log) + "\nserver log:\n" + Tail(dir_ / "server.log"));
    }
}

std::string PostgresCluster::Url(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + dir_.string() + "&port=" + kPort + "&user=postgres";
}

std::string PostgresCluster::NewDatabase() {
    // Named by the process too: test processes running side by side share the cluster.
    const std::string name = "test_" + std::to_string(::getpid()) + "_" + std::to_string(++nextDatabase_);
    pqxx::connection admin(Url("postgres"));
    pqxx::nontransaction t(admin);
    // The name is ours (test_<pid>_<N>), never outside input; CREATE DATABASE takes no parameters.
    t.exec("CREATE DATABASE " + name + " TEMPLATE template0");
    return Url(name);
}

std::string PostgresCluster::StoredBytes() {
    {
        pqxx::connection admin(Url("postgres"));
        pqxx::nontransaction t(admin);
        t.exec("CHECKPOINT");
    }
    // Other test processes may be writing meanwhile: files that come and go are passed over.
    std::string bytes;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(dir_ / "data", error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        if (!entry->is_regular_file(error)) continue;
        std::ifstream in(entry->path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        bytes += text.str();
    }
    return bytes;
}

}  // namespace server::testing
