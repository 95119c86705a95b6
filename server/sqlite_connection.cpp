/*
 * Runs SQL on one SQLite connection and turns SQLite's error codes into StorageError. A query
 * borrows a statement from the connection's cache, binds values, steps through the rows and resets
 * the statement when it is destroyed, so the connection must outlive its queries and transactions.
 * Two live queries with the same SQL text would share one statement and disturb each other.
 * Transactions are ordinary cached statements tied to a scope, and their destructors swallow
 * storage errors instead of throwing.
 */
#include "server/sqlite_connection.h"

#include <utility>

#include "server/storage.h"

namespace server {

namespace {

// sqlite3_errmsg describes the connection's latest call, so this has to run before any other call
// on the same handle.
std::string Describe(sqlite3* db, const char* what) {
    std::string text = "SQLite: ";
    text += what;
    text += " failed: ";
    text += db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    return text;
}

}  // namespace

SqliteQuery::SqliteQuery(SqliteConnection& connection, sqlite3_stmt* statement)
    : connection_(connection), statement_(statement) {}

SqliteQuery::~SqliteQuery() {
    // Leaves the cached statement ready for its next use and drops bound text copies.
    sqlite3_reset(statement_);
    // A reset alone keeps the old values. ReadNewestPosts leaves ?1 unbound when there is no
    // viewer and needs it to be NULL, not the previous viewer's id.
    sqlite3_clear_bindings(statement_);
}

void SqliteQuery::Check(int code, const char* what) const {
    if (code != SQLITE_OK) throw StorageError(Describe(connection_.Handle(), what));
}

SqliteQuery& SqliteQuery::Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(statement_, index, value), "binding a number");
    return *this;
}

SqliteQuery& SqliteQuery::Bind(int index, double value) {
    Check(sqlite3_bind_double(statement_, index, value), "binding a number");
    return *this;
}

SqliteQuery& SqliteQuery::Bind(int index, std::string_view text) {
    // SQLite binds a null pointer as NULL, but an empty view (which may have one) is the
    // empty text.
    const char* data = text.data() != nullptr ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go away before the
    // first Step.
    Check(sqlite3_bind_text64(statement_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
          "binding a text");
    return *this;
}

SqliteQuery& SqliteQuery::BindBlob(int index, std::string_view bytes) {
    // As with text, an empty view is bound as a zero-length blob and not as NULL.
    const char* data = bytes.data() != nullptr ? bytes.data() : "";
    Check(sqlite3_bind_blob64(statement_, index, data, bytes.size(), SQLITE_TRANSIENT), "binding bytes");
    return *this;
}

SqliteQuery& SqliteQuery::BindNull(int index) {
    Check(sqlite3_bind_null(statement_, index), "binding null");
    return *this;
}

// Any code other than a row or the end throws, including a lock still held by another connection
// once the busy timeout has run out.
bool SqliteQuery::Step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    throw StorageError(Describe(connection_.Handle(), "running a statement"));
}

void SqliteQuery::Run() {
    while (Step()) {
    }
}

std::int64_t SqliteQuery::Int64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double SqliteQuery::Double(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::string SqliteQuery::Text(int column) const {
    // The text is fetched before its size because fetching may convert the value, and the size
    // must be that of the converted form. The bytes are copied since SQLite's pointer lasts only
    // until the next step or reset. NULL and empty text both come back as an empty string; IsNull
    // tells them apart.
    const auto* text = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

bool SqliteQuery::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::unique_ptr<SqliteConnection> SqliteConnection::Open(const std::filesystem::path& file, bool create,
                                                         int busyTimeoutMs) {
    sqlite3* raw = nullptr;
    // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so two threads must
    // not use it at the same time. Without the create flag a missing file is an error.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int code = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    // The handle exists even when opening failed; the wrapper closes it either way.
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(raw, file));
    if (code != SQLITE_OK) {
        throw StorageError("cannot open the database " + file.string() + ": " +
                           (raw != nullptr ? sqlite3_errmsg(raw) : "out of memory") +
                           " (check that the folder exists and is writable, or pass --db sqlite:PATH)");
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busyTimeoutMs);
    connection->RunScript(
        "PRAGMA journal_mode = WAL;"
        "PRAGMA synchronous = NORMAL;"
        "PRAGMA foreign_keys = ON;");
    return connection;
}

SqliteConnection::SqliteConnection(sqlite3* db, std::filesystem::path file)
    : db_(db), file_(std::move(file)) {}

// Members are destroyed only after this body, and sqlite3_close refuses to close while statements
// remain, hence the explicit clear.
SqliteConnection::~SqliteConnection() {
    statements_.clear();  // every statement is finalized before the connection closes
    sqlite3_close(db_);
}

// The exact text is the key, and entries stay until the connection closes, so SQL with values
// spliced in would grow the cache without end.
SqliteQuery SqliteConnection::Query(std::string_view sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        sqlite3_stmt* statement = nullptr;
        // No tail is requested, so only the first statement in the text is compiled; several
        // statements need RunScript.
        const int code = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                            SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        // Text holding only white space or a comment compiles without error but yields no
        // statement, which is refused here as well.
        if (code != SQLITE_OK || statement == nullptr) {
            sqlite3_finalize(statement);
            throw StorageError(Describe(db_, "preparing a statement"));
        }
        found =
            statements_.emplace(std::string(sql), std::unique_ptr<sqlite3_stmt, StatementDeleter>(statement))
                .first;
    }
    return SqliteQuery(*this, found->second.get());
}

// Statements run one by one outside the cache, with no transaction of their own: if one fails, the
// earlier ones stay applied unless the caller has opened a transaction.
void SqliteConnection::RunScript(std::string_view sql) {
    const char* next = sql.data();
    const char* end = sql.data() + sql.size();
    while (next < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int code = sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), &raw, &tail);
        std::unique_ptr<sqlite3_stmt, StatementDeleter> statement(raw);
        if (code != SQLITE_OK) throw StorageError(Describe(db_, "preparing a schema statement"));
        next = tail;
        if (!statement) continue;  // only white space or a comment was left
        // Declared after the owning pointer, so it is destroyed first and resets the statement
        // before that is finalized.
        SqliteQuery query(*this, statement.get());
        query.Run();
    }
}

void SqliteConnection::SyncDatabaseFile() {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr) {
        return;  // not opened yet: nothing was written through this connection
    }
    // This goes straight to the file layer, so the connection records no error; the message is
    // therefore built from the returned code.
    const int code = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
    if (code != SQLITE_OK) {
        throw StorageError("SQLite: syncing the database " + file_.string() + " failed (error " +
                           std::to_string(code) + "): " + sqlite3_errstr(code));
    }
}

std::string SqliteConnection::ErrorText() const {
    return sqlite3_errmsg(db_);
}

// If BEGIN throws, the object was never constructed and its destructor does not run, so no
// ROLLBACK is tried. SQLite does not nest BEGIN, so only one transaction may be open on a
// connection.
SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection_(connection) {
    connection_.Query("BEGIN IMMEDIATE").Run();
}

SqliteTransaction::~SqliteTransaction() {
    if (!open_) return;
    try {
        connection_.Query("ROLLBACK").Run();
    } catch (const StorageError&) {
        // SQLite may already have rolled back by itself after an I/O error; nothing is left
        // to undo then.
    }
}

void SqliteTransaction::Commit() {
    connection_.Query("COMMIT").Run();
    // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
    open_ = false;
}

SqliteReadTransaction::SqliteReadTransaction(SqliteConnection& connection) : connection_(connection) {
    connection_.Query("BEGIN").Run();
}

SqliteReadTransaction::~SqliteReadTransaction() {
    try {
        connection_.Query("ROLLBACK").Run();  // nothing was written: only the read ends
    } catch (const StorageError&) {
        // SQLite ends a transaction by itself after some errors; nothing is left open then.
    }
}

}  // namespace server
