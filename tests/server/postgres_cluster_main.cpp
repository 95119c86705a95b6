// tullo_test_postgres_cluster start|stop DIR: the test cluster that CTest starts once before
// the PostgreSQL cases and stops after them (postgres_cluster.h). With TULLO_SKIP_POSTGRES=1
// it does nothing, and the cases skip themselves.
#include <exception>
#include <iostream>
#include <string>

#include "tests/server/postgres_cluster.h"

int main(int argc, char** argv) {
    using server::testing::PostgresCluster;
    const std::string command = argc == 3 ? argv[1] : "";
    if (command != "start" && command != "stop") {
        std::cerr << "usage: tullo_test_postgres_cluster start|stop DIR\n";
        return 2;
    }
    if (PostgresCluster::Skipped()) {
        std::cout << "TULLO_SKIP_POSTGRES=1: no test cluster\n";
        return 0;
    }
    try {
        if (command == "start") {
            PostgresCluster::StartIn(argv[2]);
            std::cout << "test cluster running in " << argv[2] << "\n";
        } else {
            PostgresCluster::StopIn(argv[2]);
        }
    } catch (const std::exception& e) {
        std::cerr << "tullo_test_postgres_cluster " << command << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
