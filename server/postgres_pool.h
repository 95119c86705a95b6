#pragma once
// A fixed-size pool of PostgreSQL connections, one per server thread, so a request never
// waits for a connection while another thread holds the rest. Every connection prepares
// the server's statements when it opens; SQL is fixed text with $n parameters and values
// are only ever bound. A connection that breaks (the database restarted) is dropped when
// it comes back and a new one is opened on the next lease.

#include <pqxx/connection>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct PreparedStatement {
    std::string_view name;
    std::string_view sql;
};

class PostgresPool {
  public:
    // Opens the first connection at once, so a wrong address or statement fails at start-up
    // with the cause; the others open when first needed. The tables the statements name
    // must exist. Throws StorageError.
    PostgresPool(std::string url, std::size_t size, std::span<const PreparedStatement> statements);
    PostgresPool(const PostgresPool&) = delete;
    PostgresPool& operator=(const PostgresPool&) = delete;
    ~PostgresPool();

    // One connection for one operation; waits while all are in use.
    class Lease {
      public:
        explicit Lease(PostgresPool& pool);
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        pqxx::connection& operator*() const { return *connection_; }

      private:
        PostgresPool& pool_;
        std::unique_ptr<pqxx::connection> connection_;
    };

    std::size_t Size() const { return size_; }
    const std::string& Url() const { return url_; }

  private:
    std::unique_ptr<pqxx::connection> Connect() const;

    std::string url_;
    std::size_t size_;
    std::span<const PreparedStatement> statements_;

    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    std::size_t open_ = 0;  // connections idle or leased
};

// A plain connection (for migrating before the pool's statements can be prepared).
// Throws StorageError naming the cause but not the address, which may hold a password.
std::unique_ptr<pqxx::connection> ConnectPostgres(const std::string& url);

// The text of a database error without its detail lines, which may quote stored values.
std::string PostgresErrorText(const std::exception& error);

}  // namespace server
