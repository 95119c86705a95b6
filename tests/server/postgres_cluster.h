#pragma once
// A throwaway PostgreSQL cluster for the tests, reachable only through a unix socket in its
// folder (no TCP port to collide with other test binaries). Under CTest one cluster serves
// every PostgreSQL case: a fixture starts it before them (`tullo_test_postgres_cluster start
// DIR`) and stops it after, and each case finds it through TULLO_TEST_STORAGE=postgres:DIR,
// so the cases run one by one and side by side, each in databases of its own. A test binary
// run by hand with TULLO_TEST_STORAGE=postgres (or a PostgreSQL-only case without the
// variable) creates its own in a temporary folder on first use, stopped and deleted when it
// exits. initdb refuses to run as root, so as root the cluster's programs run
// as the postgres user (runuser).
//
// The programs come from /usr/lib/postgresql/<newest>/bin, or from $TULLO_POSTGRES_BIN.

#include <filesystem>
#include <string>
#include <vector>

namespace server::testing {

class PostgresCluster {
  public:
    // The cluster of this test process: the one TULLO_TEST_STORAGE=postgres:DIR names, else
    // one of its own started on the first call. Throws std::runtime_error saying what is missing or
    // what failed (with the cluster's log).
    static PostgresCluster& Shared();

    // Creates and starts a cluster in `dir` (made if missing), for other processes to use,
    // and stops it (deleting `dir`). Throw as Shared() does.
    static void StartIn(const std::filesystem::path& dir);
    static void StopIn(const std::filesystem::path& dir);

    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;
    ~PostgresCluster();

    // A new, empty database of its own and its libpq connection URI.
    std::string NewDatabase();

    // The bytes of every file of the cluster's databases after a checkpoint, so a test
    // can check what is (not) stored on disk.
    std::string StoredBytes();

    // True when TULLO_SKIP_POSTGRES=1: machines without PostgreSQL skip its tests.
    static bool Skipped();

  private:
    // Attaches to the cluster running in `dir`; with `start`, starts one there first.
    PostgresCluster(const std::filesystem::path& dir, bool start);
    // Starts one of its own in a new temporary folder, stopped and deleted with the object.
    PostgresCluster();
    void Start();
    std::string Url(const std::string& database) const;
    void RunTool(const std::string& tool, const std::vector<std::string>& args) const;

    std::filesystem::path bin_;
    std::filesystem::path dir_;
    bool asPostgresUser_ = false;
    bool owned_ = false;  // started here, stopped and deleted with this object
    int nextDatabase_ = 0;
};

}  // namespace server::testing
