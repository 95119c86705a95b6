#pragma once
// A throwaway PostgreSQL cluster for the tests: created in a temporary folder on first
// use, reachable only through a unix socket in that folder (no TCP port to collide with
// other test binaries), and stopped and deleted when the test binary exits. initdb refuses
// to run as root, so as root the cluster's programs run as the postgres user (runuser).
//
// The programs come from /usr/lib/postgresql/<newest>/bin, or from $TULLO_POSTGRES_BIN.

#include <filesystem>
#include <string>
#include <vector>

namespace server::testing {

class PostgresCluster {
  public:
    // The one cluster of this test binary, started on the first call. Throws
    // std::runtime_error saying what is missing or what failed (with the cluster's log).
    static PostgresCluster& Shared();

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
    PostgresCluster();
    std::string Url(const std::string& database) const;
    void RunTool(const std::string& tool, const std::vector<std::string>& args) const;

    std::filesystem::path bin_;
    std::filesystem::path dir_;
    bool asPostgresUser_ = false;
    bool started_ = false;
    int nextDatabase_ = 0;
};

}  // namespace server::testing
