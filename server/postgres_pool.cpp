#include "server/postgres_pool.h"

#include <poll.h>

#include <pqxx/pqxx>

#include "server/storage.h"

namespace server {

std::string PostgresErrorText(const std::exception& error) {
    std::string text = error.what();
    const auto end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    return text;
}

PostgresPool::PostgresPool(std::string url, std::size_t size, std::span<const PreparedStatement> statements)
    : url_(std::move(url)), size_(size == 0 ? 1 : size), statements_(statements) {
    idle_.push_back(Connect());
    open_ = 1;
}

PostgresPool::~PostgresPool() = default;

namespace {

// An idle connection never has anything to read (the storage does not LISTEN): data or a
// hang-up means the database is closing it (a restart, an administrator, an idle timeout).
// Such a connection is replaced before use rather than failing a request.
bool ClosedByTheDatabase(const pqxx::connection& connection) {
    const int socket = connection.sock();
    if (socket < 0) return true;
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;
}

}  // namespace

std::unique_ptr<pqxx::connection> ConnectPostgres(const std::string& url) {
    try {
        return std::make_unique<pqxx::connection>(url);
    } catch (const std::exception& e) {
        // The address is not repeated: it may carry a password.
        throw StorageError("cannot connect to the PostgreSQL database given by --db: " + PostgresErrorText(e) +
                           " (check the address, that the server runs and that the database exists)");
    }
}

std::unique_ptr<pqxx::connection> PostgresPool::Connect() const {
    auto connection = ConnectPostgres(url_);
    try {
        // Prepared at once rather than on first use: a mistake in a statement shows at
        // start-up, and no statement is ever prepared on a connection that has since broken
        // (libpqxx 6.4 leaks the result when that fails).
        for (const PreparedStatement& statement : statements_) {
            const std::string name(statement.name);
            connection->prepare(name, std::string(statement.sql));
            connection->prepare_now(name);
        }
    } catch (const std::exception& e) {
        throw StorageError("preparing the PostgreSQL storage's statements failed: " + PostgresErrorText(e));
    }
    return connection;
}

PostgresPool::Lease::Lease(PostgresPool& pool) : pool_(pool) {
    bool openNew = false;
    {
        std::unique_lock lock(pool_.mutex_);
        pool_.returned_.wait(lock, [&] { return !pool_.idle_.empty() || pool_.open_ < pool_.size_; });
        if (!pool_.idle_.empty()) {
            connection_ = std::move(pool_.idle_.back());
            pool_.idle_.pop_back();
        } else {
            ++pool_.open_;
            openNew = true;
        }
    }
    if (!openNew) {
        if (!ClosedByTheDatabase(*connection_)) return;
        connection_.reset();  // reopened below, in its place in the count
    }
    try {
        connection_ = pool_.Connect();
    } catch (...) {
        std::lock_guard lock(pool_.mutex_);
        --pool_.open_;
        pool_.returned_.notify_one();
        throw;
    }
}

PostgresPool::Lease::~Lease() {
    std::lock_guard lock(pool_.mutex_);
    if (connection_ && connection_->is_open()) {
        pool_.idle_.push_back(std::move(connection_));
    } else {
        --pool_.open_;  // broken: the next lease opens a fresh one
    }
    pool_.returned_.notify_one();
}

}  // namespace server
