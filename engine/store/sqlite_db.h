#pragma once

// Thin RAII layer over the SQLite C API: a connection, a prepared statement, and an error type
// that keeps SQLite's result code so callers can tell a damaged file from a busy or full disk.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// A failed SQLite call: `code` is the primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...),
// what() is "<what we tried>: <SQLite's message>".
class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int Code() const { return code_; }

  private:
    int code_;
};

// A prepared statement. Values are only ever bound, never spliced into SQL text.
class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, std::string_view sql);

    void BindText(int index, std::string_view text);
    void BindInt(int index, std::int64_t value);

    // Steps once: true when a row is ready to be read, false when the statement is done.
    // Throws SqliteError on failure (the statement is reset either way before the next Run/Step
    // that starts it anew).
    bool Step();
    // Steps to completion and resets, ready to be bound and run again.
    void Run();
    void Reset();

    int ColumnType(int column) const;
    std::int64_t ColumnInt(int column) const;
    std::string ColumnText(int column) const;

  private:
    struct Finalize {
        void operator()(sqlite3_stmt* stmt) const;
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// One connection. Closing happens in the destructor.
class SqliteDb {
  public:
    // Opens (creating if missing) the database at `path`; ":memory:" gives a private in-memory one.
    // Throws SqliteError if SQLite cannot open it.
    explicit SqliteDb(const std::string& path);

    sqlite3* Handle() const { return db_.get(); }

    // Runs SQL text that takes no values (schema, pragmas, transaction control).
    void Exec(const char* sql);
    // Runs a query whose first column of the first row is a whole number (pragmas, counts).
    std::int64_t QueryInt(const char* sql);
    std::string QueryText(const char* sql);

    void SetBusyTimeout(int milliseconds);
    // When on, closing leaves a write-ahead log as it is instead of folding it into the file; used
    // while a file is only being examined so that a rejected file is set aside byte for byte.
    void SetCheckpointOnClose(bool on);
    bool InTransaction() const;
    // After a failed statement inside BEGIN ... COMMIT: undoes the partial transaction, if SQLite
    // has not already done so.
    void RollBackIfInTransaction() noexcept;
    bool IsReadOnly() const;

  private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace engine
