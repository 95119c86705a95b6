#pragma once
// Thin RAII wrappers over SQLite: a connection that caches its prepared statements, a
// query handle that binds values and resets its statement when it goes out of scope,
// and a transaction that rolls back unless committed. SQL is always a fixed text with
// numbered parameters; values are only ever bound, never spliced into the text.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

class SqliteConnection;

// One use of a cached prepared statement. Binds with 1-based indexes like SQLite.
class SqliteQuery {
  public:
    SqliteQuery(SqliteConnection& connection, sqlite3_stmt* statement);
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;
    ~SqliteQuery();

    SqliteQuery& Bind(int index, std::int64_t value);
    SqliteQuery& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    SqliteQuery& Bind(int index, double value);
    SqliteQuery& Bind(int index, std::string_view text);
    SqliteQuery& BindBlob(int index, std::string_view bytes);
    SqliteQuery& BindNull(int index);

    // Runs to the next row: true when a row is there, false when the statement is done.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    std::int64_t Int64(int column) const;
    double Double(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

  private:
    void Check(int code, const char* what) const;

    SqliteConnection& connection_;
    sqlite3_stmt* statement_;  // owned by the connection's cache
};

class SqliteConnection {
  public:
    // Opens (creating if asked) the database file, with WAL journaling, synchronous=NORMAL,
    // foreign keys on and the given busy timeout.
    static std::unique_ptr<SqliteConnection> Open(const std::filesystem::path& file, bool create,
                                                  int busyTimeoutMs);

    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    // A query on the cached statement for this SQL text (prepared on first use).
    SqliteQuery Query(std::string_view sql);
    // Runs every statement of a fixed script (schema migrations), each prepared in turn.
    void RunScript(std::string_view sql);
    // Writes what the checkpoints have copied into the database file through to the disk.
    // SQLite syncs that file only when a checkpoint has copied the whole WAL, so under steady
    // writes its changes otherwise pile up until then.
    void SyncDatabaseFile();

    sqlite3* Handle() const { return db_; }
    // Rows changed by the last INSERT, UPDATE or DELETE, and the last inserted row id.
    std::int64_t Changes() const { return sqlite3_changes64(db_); }
    std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
    // The last error of this connection, for messages.
    std::string ErrorText() const;
    const std::filesystem::path& File() const { return file_; }

  private:
    SqliteConnection(sqlite3* db, std::filesystem::path file);

    struct StatementDeleter {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    sqlite3* db_;
    std::filesystem::path file_;
    std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, StatementDeleter>, TextHash,
                       std::equal_to<>>
        statements_;
};

// BEGIN IMMEDIATE on construction (takes the write lock at once, so a transaction never
// fails half-way for lack of it); ROLLBACK on destruction unless Commit() was called.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteConnection& connection);
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    void Commit();

  private:
    SqliteConnection& connection_;
    bool open_ = true;
};

// BEGIN (deferred) on construction: every statement until the end of the scope reads the
// one snapshot taken by the first of them. Ends the read on destruction.
class SqliteReadTransaction {
  public:
    explicit SqliteReadTransaction(SqliteConnection& connection);
    SqliteReadTransaction(const SqliteReadTransaction&) = delete;
    SqliteReadTransaction& operator=(const SqliteReadTransaction&) = delete;
    ~SqliteReadTransaction();

  private:
    SqliteConnection& connection_;
};

}  // namespace server
